#pragma once

#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// Holds a COM object that another party installs on the system, and creates it on demand. A holder
/// belongs to one module, which calls it from one thread at a time.
class CoClassInterface {
public:
    /// What `Create` returns when the object is not installed or refuses to start.
    static constexpr HRESULT kUnavailable = S_FALSE;

    /// Creates the object and initialises it with the two arguments, unless one is held already.
    /// Returns S_OK if it is held afterwards, E_POINTER without a class id, or else `kUnavailable`.
    HRESULT Create(void* value, BOOL flag);

    bool isCreated() const { return static_cast<bool>(object_); }

    /// The class to create; null refuses creation.
    virtual const CLSID* GetClassId() const = 0;

protected:
    CoClassInterface() = default;
    ~CoClassInterface() = default;

    /// Prepares the new object. Anything but S_OK discards it.
    virtual HRESULT Initialize(void* value, BOOL flag) = 0;

    /// Asks the held object for an interface.
    template <class Interface>
    HRESULT query(ComPtr<Interface>& result, REFIID iid = iidOf<Interface>()) const {
        return object_->QueryInterface(iid, result.putVoid());
    }

private:
    ComPtr<IUnknown> object_;
};

}  // namespace qvapo
