// The DLL's entry point and its four exports. Built for Windows only.

#include <stdexcept>

#include "Container/Server/DllModule.h"
#include "Platform/Com/ComObject.h"
#include "Platform/Folders.h"
#include "Platform/Windows.h"

namespace qvapo {
namespace {

/// The server with the path and the resources of the loaded DLL.
class LoadedModule final : public CAPOContainerDllModule {
public:
    // Set by DllMain on process attach. With a null handle, GetModuleFileNameW and FindResourceW
    // would look at the process's executable instead of the DLL.
    HINSTANCE instance = nullptr;

private:
    std::wstring modulePath() override {
        constexpr DWORD kLongestPath = 32768;
        std::wstring path(kLongestPath, L'\0');
        // The call returns the length without the terminator, which cuts the buffer down to the
        // path, or 0 on failure, which leaves it empty and leads to the throw below.
        path.resize(GetModuleFileNameW(instance, path.data(), kLongestPath));
        if (path.empty())
            throw std::runtime_error("the DLL has no path");
        return path;
    }

    std::optional<std::wstring> loadScript(UINT resourceId) override {
        const HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(resourceId), L"REGISTRY");
        const void* text = resource ? LockResource(LoadResource(instance, resource)) : nullptr;
        if (!text)
            return std::nullopt;
        // A resource carries no terminator, so its length comes from SizeofResource. The memory
        // belongs to the loaded module and is not freed here.
        return widen({static_cast<const char*>(text), SizeofResource(instance, resource)});
    }

    HRESULT registerTypeLibrary() override {
        std::wstring path = modulePath();
        ComPtr<ITypeLib> library;
        // REGKIND_NONE only loads the library; registering it is the separate call that follows.
        const HRESULT result = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
        return FAILED(result) ? result : RegisterTypeLib(library.get(), path.data(), nullptr);
    }

    HRESULT unregisterTypeLibrary() override {
        ComPtr<ITypeLib> library;
        TLIBATTR* attributes = nullptr;
        HRESULT result = LoadTypeLibEx(modulePath().c_str(), REGKIND_NONE, library.put());
        if (SUCCEEDED(result))
            result = library->GetLibAttr(&attributes);
        if (FAILED(result))
            return result;
        // The attributes belong to the library and go back to it at once, so what the calls below
        // need is copied first.
        const TLIBATTR id = *attributes;
        library->ReleaseTLibAttr(attributes);

        // The query only tests whether this version and language of the library is registered.
        // Failure means there is nothing to remove and counts as success. The path is not used,
        // but the string is the caller's to free.
        BSTR registeredPath = nullptr;
        if (FAILED(
                QueryPathOfRegTypeLib(id.guid, id.wMajorVerNum, id.wMinorVerNum, id.lcid, &registeredPath)))
            return S_OK;
        SysFreeString(registeredPath);
        return UnRegisterTypeLib(id.guid, id.wMajorVerNum, id.wMinorVerNum, id.lcid, id.syskind);
    }
};

constinit LoadedModule loadedModule;

}  // namespace
}  // namespace qvapo

using qvapo::loadedModule;

// The server is initialised at compile time, so there is nothing here that could fail.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH)
        loadedModule.instance = instance;
    return TRUE;
}

STDAPI DllCanUnloadNow() { return qvapo::CAPOContainerDllModule::DllCanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return qvapo::CAPOContainerDllModule::DllGetClassObject(clsid, iid, object);
}

STDAPI DllRegisterServer() {
    // What is written for the whole machine must not depend on the installing user's language.
    const LCID callersLocale = GetThreadLocale();
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
    const HRESULT result = loadedModule.DllRegisterServer();
    // The thread belongs to the caller, so it gets its locale back even if registration returned a
    // failure.
    SetThreadLocale(callersLocale);
    return result;
}

STDAPI DllUnregisterServer() { return loadedModule.DllUnregisterServer(); }
