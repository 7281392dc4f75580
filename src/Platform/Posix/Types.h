/*
 * Supplies the vocabulary that the other Posix headers build on: integer types of fixed width,
 * result codes, identifiers and the root interface. Results carry their outcome in the sign, which
 * the codes, the tests and the conversion from Windows errors all rely on.
 */
#pragma once

// Windows' basic types on Linux, with the widths that they have on Windows. Only a wide character
// keeps its native width, so that L"" literals and the standard library work as usual.

#include <cstddef>
#include <cstdint>

#define STDMETHODCALLTYPE
#define WINAPI

using BYTE = uint8_t;
using WORD = uint16_t;
using USHORT = uint16_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using UINT32 = uint32_t;
using UINT64 = uint64_t;
using UINT_PTR = uintptr_t;
using SIZE_T = size_t;
using INT = int32_t;
using LONG = int32_t;
using LONGLONG = int64_t;
using FLOAT = float;
using BOOL = int32_t;
using HRESULT = int32_t;
using HANDLE = void*;
using WCHAR = wchar_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// The constant is too large for a signed 32-bit integer, so the cast turns it into the negative
// value that FAILED looks for.
inline constexpr auto E_PENDING = static_cast<HRESULT>(0x8000000A);
inline constexpr auto E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr auto E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr auto E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr auto E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr auto E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr auto E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr auto E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr auto E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// Tests the sign only, so S_FALSE counts as success. Comparing with S_OK would be stricter.
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    // Error 5 becomes 0x80070005, which is E_ACCESSDENIED, and 87 becomes 0x80070057,
    // E_INVALIDARG. Zero is kept apart, because with the prefix it would read as a failure.
    return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000 | (error & 0xFFFF));
}

// The members fill 16 bytes without padding, so the layout matches the binary form. The comparison
// goes member by member and also works in constant expressions.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// The order of the methods fixes their places in the virtual table, so it must not change. There
// is no virtual destructor: an object is given up through Release, not deleted through this type.
struct IUnknown {
    static constexpr IID kIid{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// Memory from this function must go back through CoTaskMemFree.
void* CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(void* memory);
