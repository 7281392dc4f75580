#pragma once

#include <optional>
#include <string>

#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

inline constexpr GUID LIBID_QVAPODlllib = makeGuid("{0F1AC016-7142-404E-A993-EC18DBBC851B}");
inline constexpr GUID APPID_QVAPO = makeGuid("{3312143A-0731-47E6-8C33-C80512D71140}");

/// The COM server behind the DLL's four exports. What only a loaded DLL has, its path and its resources,
/// comes from a subclass. Any thread.
class CAPOContainerDllModule {
public:
    static HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
    static HRESULT DllCanUnloadNow();

    /// A failure leaves no APO registered; keys that the scripts have written by then stay.
    HRESULT DllRegisterServer();

    /// Leaves the AppID, which every installed copy of the DLL shares.
    HRESULT DllUnregisterServer();

protected:
    ~CAPOContainerDllModule() = default;

    virtual std::wstring modulePath() = 0;
    virtual std::optional<std::wstring> loadScript(UINT resourceId) = 0;
    virtual HRESULT registerTypeLibrary() = 0;

    /// Succeeds also if the library is not registered.
    virtual HRESULT unregisterTypeLibrary() = 0;

    virtual HRESULT registerApo(const APO_REG_PROPERTIES& record);

private:
    enum class Direction { Register, Unregister };

    HRESULT runScript(UINT resourceId, Direction direction);
    HRESULT updateClasses(Direction direction);
};

}  // namespace qvapo
