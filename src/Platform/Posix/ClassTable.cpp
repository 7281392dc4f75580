#include "Platform/Posix/ClassTable.h"

#include <functional>
#include <map>
#include <mutex>

#include "Platform/Com/ComPtr.h"

namespace {

using qvapo::ComPtr;

struct Registration {
    CLSID clsid;
    DWORD context;
    ComPtr<IUnknown> factory;
};

std::mutex tableMutex;
std::map<DWORD, Registration, std::greater<>> registrations;  // by cookie, the latest first
DWORD lastCookie = 0;

thread_local unsigned initialisations = 0;
thread_local DWORD threadModel = COINIT_MULTITHREADED;

ComPtr<IUnknown> findFactory(REFCLSID clsid, DWORD context) {
    const std::lock_guard lock(tableMutex);
    for (const auto& [cookie, registration] : registrations) {
        if (registration.clsid == clsid && registration.context & context)
            return registration.factory;
    }
    return nullptr;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD model) {
    model &= COINIT_APARTMENTTHREADED;
    if (initialisations > 0 && model != threadModel)
        return RPC_E_CHANGED_MODE;
    threadModel = model;
    return initialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (initialisations > 0)
        --initialisations;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD, DWORD* cookie) {
    if (!factory || !cookie)
        return E_INVALIDARG;
    const std::lock_guard lock(tableMutex);
    *cookie = ++lastCookie;
    registrations.emplace(*cookie, Registration{clsid, context, factory});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    std::unique_lock lock(tableMutex);
    const auto revoked = registrations.extract(cookie);
    lock.unlock();  // the factory's destructor may call back
    return revoked ? S_OK : E_INVALIDARG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const ComPtr<IUnknown> registered = findFactory(clsid, context);
    if (!registered)
        return REGDB_E_CLASSNOTREG;
    const auto factory = registered.as<IClassFactory>();
    return factory ? factory->CreateInstance(outer, iid, object) : E_NOINTERFACE;
}
