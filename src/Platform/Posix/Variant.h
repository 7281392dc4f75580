/*
 * Defines a tagged value: vt says which member of the union holds, and for some types that member
 * points to memory the value owns. PropVariantInit, PropVariantCopy and PropVariantClear begin,
 * duplicate and end such a value.
 */
#pragma once

// Property keys and values on Linux, with the value types that the module meets.

#include "Platform/Posix/Types.h"

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};

using REFPROPERTYKEY = const PROPERTYKEY&;

using VARTYPE = uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_LPSTR = 30;
inline constexpr VARTYPE VT_LPWSTR = 31;
inline constexpr VARTYPE VT_BLOB = 65;
inline constexpr VARTYPE VT_CLSID = 72;
// A flag to combine with an element type: with VT_R4 it gives 0x1004, the tag for caflt.
inline constexpr VARTYPE VT_VECTOR = 0x1000;

using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
// True is -1, not 1, so a comparison with TRUE fails.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;

struct BLOB {
    ULONG cbSize;
    BYTE* pBlobData;
};

// The count is in elements, whereas a BLOB counts bytes: three floats are 3 here and 12 there.
struct CAFLT {
    ULONG cElems;
    FLOAT* pElems;
};

struct PROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        BLOB blob;  // first, so that {} clears the whole union
        CAFLT caflt;
        VARIANT_BOOL boolVal;
        LONG lVal;
        ULONG ulVal;
        UINT uintVal;
        FLOAT fltVal;
        LPSTR pszVal;
        LPWSTR pwszVal;
        CLSID* puuid;
    };
};

using REFPROPVARIANT = const PROPVARIANT&;

// Frees nothing, so a value that owns memory needs PropVariantClear instead.
inline void PropVariantInit(PROPVARIANT* value) { *value = {}; }
HRESULT PropVariantClear(PROPVARIANT* value);
HRESULT PropVariantCopy(PROPVARIANT* target, const PROPVARIANT* source);
