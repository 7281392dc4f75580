#pragma once

// Creating COM objects on Linux. The only classes are those that the process registers itself.

#include "Platform/Posix/Types.h"

inline constexpr auto CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr auto CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr auto REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr auto RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD COINIT_MULTITHREADED = 0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 2;

struct IClassFactory : IUnknown {
    static constexpr IID kIid{1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

/// Counts and answers as on Windows, but there are no apartments: any thread may create any object.
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();

/// Of several registrations of one class, the latest answers.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
