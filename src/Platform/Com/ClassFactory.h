#pragma once

#include "Platform/Com/ComObject.h"

namespace qvapo {

/// The class object of a COM class whose objects can stand alone or be aggregated. It lives as long as
/// the DLL does, so its references only keep the DLL loaded. Any thread.
class ClassFactory final : public IClassFactory {
public:
    /// Returns a new ComObject, with its only reference. May throw.
    using Create = ComPtr<IUnknown> (*)();

    constexpr explicit ClassFactory(Create create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    Create create_;
};

}  // namespace qvapo
