#pragma once

#include <filesystem>
#include <memory>

#include "Container/Identifiers.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo::host {

/// A QVAPO.dll in this process; it need not be registered. It must outlive what it creates. Failures throw
/// with a message for the user, and only the Windows build can load one.
class ServerDll {
public:
    explicit ServerDll(const std::filesystem::path& path);

    ComPtr<IUnknown> createContainer(ContainerKind kind) const;

private:
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

    std::shared_ptr<void> library_;
    GetClassObject getClassObject_ = nullptr;
};

}  // namespace qvapo::host
