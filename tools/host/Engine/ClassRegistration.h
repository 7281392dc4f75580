#pragma once

#include <functional>

#include "Platform/Com/Apartment.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo::engine {

/// While it lives, CoCreateInstance answers this class, in this process, with what `create` returns.
/// It keeps COM initialised, so the thread that makes it should also destroy it.
class ClassRegistration {
public:
    using Create = std::function<ComPtr<IUnknown>()>;

    ClassRegistration(const CLSID& clsid, Create create);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    /// The class object that a registration stands on.
    static ComPtr<IUnknown> makeFactory(Create create);

private:
    const ComApartment apartment_{COINIT_MULTITHREADED};
    DWORD cookie_ = 0;
};

}  // namespace qvapo::engine
