/*
 * Creates containers from a DLL by calling its exported class factory function directly, without
 * going through COM's registration. The constructor loads the library and looks up the export;
 * `createContainer` then asks for the factory of the kind's CLSID and has it make the object.
 * Without Windows, the constructor throws.
 */
#include "Host/ServerDll.h"

#include "Container/RegistrationRecords.h"
#include "Engine/Stream.h"
#include "Host/Error.h"

namespace qvapo::host {

#ifdef _WIN32

ServerDll::ServerDll(const std::filesystem::path& path) {
    // An absolute path, so that Windows does not search for some other file of that name.
    const HMODULE library = LoadLibraryW(std::filesystem::absolute(path).c_str());
    if (!library) {
        // Read at once, because later calls may overwrite it.
        const DWORD error = GetLastError();
        fail("cannot load ", path, error == ERROR_BAD_EXE_FORMAT ? ": it is no 64-bit DLL" : "", " (",
             engine::resultToString(HRESULT_FROM_WIN32(error)), ")");
    }
    library_.reset(library, FreeLibrary);
    // A missing export leaves this null, which is reported when a container is asked for.
    getClassObject_ = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
}

#else

ServerDll::ServerDll(const std::filesystem::path&) { fail("--dll needs the Windows build of the host"); }

#endif

ComPtr<IUnknown> ServerDll::createContainer(ContainerKind kind) const {
    if (!getClassObject_)
        fail("the DLL is no COM server");
    ComPtr<IClassFactory> factory;
    ComPtr<IUnknown> container;
    HRESULT result =
        getClassObject_(registrationRecordOf(kind).clsid, iidOf<IClassFactory>(), factory.putVoid());
    if (SUCCEEDED(result))
        result = factory->CreateInstance(nullptr, iidOf<IUnknown>(), container.putVoid());
    if (FAILED(result))
        fail("the DLL does not create the container (", engine::resultToString(result), ")");
    return container;
}

}  // namespace qvapo::host
