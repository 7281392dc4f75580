// On Windows, a registered class object answers only in the apartment that registered it, and a thread of
// the DLL may enter a single-threaded apartment of its own. So the host's manifest names the host itself as
// the server of the device enumerator, for all threads, and COM then asks here.

#include "Engine/ClassRegistration.h"
#include "Engine/DeviceEnumerator.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    using namespace qvapo::engine;
    *object = nullptr;
    if (clsid != qvapo::CLSID_MMDeviceEnumerator)
        return CLASS_E_CLASSNOTAVAILABLE;
    return qvapo::guarded([&] {
        return ClassRegistration::makeFactory(PluggedEndpoint::currentEnumerator)
            ->QueryInterface(iid, object);
    });
}
