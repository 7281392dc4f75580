#include "Platform/Com/PropVariant.h"

#include <new>

namespace qvapo {
namespace {

PROPVARIANT ofType(VARTYPE type) {
    PROPVARIANT variant{};
    variant.vt = type;
    return variant;
}

}  // namespace

PropVariant::PropVariant(bool value) : PROPVARIANT(ofType(VT_BOOL)) {
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

PropVariant::PropVariant(int32_t value) : PROPVARIANT(ofType(VT_I4)) { lVal = value; }

PropVariant::PropVariant(uint32_t value) : PROPVARIANT(ofType(VT_UI4)) { ulVal = value; }

PropVariant::PropVariant(float value) : PROPVARIANT(ofType(VT_R4)) { fltVal = value; }

PropVariant::PropVariant(const char* text) : PropVariant() {
    PROPVARIANT borrowed = ofType(VT_LPSTR);
    borrowed.pszVal = const_cast<char*>(text);
    copyFrom(borrowed);
}

PropVariant::PropVariant(const wchar_t* text) : PropVariant() {
    PROPVARIANT borrowed = ofType(VT_LPWSTR);
    borrowed.pwszVal = const_cast<wchar_t*>(text);
    copyFrom(borrowed);
}

PropVariant::PropVariant(const std::wstring& text) : PropVariant(text.c_str()) {}

PropVariant::PropVariant(const std::vector<float>& elements) : PropVariant() {
    PROPVARIANT borrowed = ofType(VT_VECTOR | VT_R4);
    borrowed.caflt = {static_cast<ULONG>(elements.size()), const_cast<float*>(elements.data())};
    copyFrom(borrowed);
}

PropVariant::PropVariant(const PROPVARIANT& other) : PropVariant() { copyFrom(other); }

PropVariant PropVariant::fromClsid(const CLSID& clsid) {
    PROPVARIANT borrowed = ofType(VT_CLSID);
    borrowed.puuid = const_cast<CLSID*>(&clsid);
    return PropVariant(borrowed);
}

PropVariant PropVariant::fromBlob(std::span<const BYTE> bytes) {
    PROPVARIANT borrowed = ofType(VT_BLOB);
    borrowed.blob = {static_cast<ULONG>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    return PropVariant(borrowed);
}

void PropVariant::copyFrom(const PROPVARIANT& borrowed) {
    const HRESULT result = PropVariantCopy(this, &borrowed);
    if (FAILED(result))
        PropVariantInit(this);  // a type that cannot be copied reads as no value
    if (result == E_OUTOFMEMORY)
        throw std::bad_alloc();
}

}  // namespace qvapo
