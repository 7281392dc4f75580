/*
 * Frees and copies property values. Both operations go through visitOwnedMemory, the one place
 * that knows which types own memory and how much, so a new owning type is added there.
 */
#include "Platform/Posix/Variant.h"

#include <cstring>
#include <new>
#include <string>

// The nothrow form reports exhaustion as null, which PropVariantCopy turns into E_OUTOFMEMORY.
void* CoTaskMemAlloc(SIZE_T bytes) { return ::operator new(bytes, std::nothrow); }
void CoTaskMemFree(void* memory) { ::operator delete(memory); }

namespace {

template <class Char>
size_t lengthWithTerminator(const Char* text) {
    // Counts elements, not bytes: "ab" gives 3, and a null text gives 0.
    return text ? std::char_traits<Char>::length(text) + 1 : 0;
}

/// Calls visit(pointer, element count) for the memory that a value owns, if its type owns any.
template <class Visit>
HRESULT visitOwnedMemory(PROPVARIANT& value, Visit visit) {
    switch (value.vt) {
        case VT_LPSTR: return visit(value.pszVal, lengthWithTerminator(value.pszVal));
        case VT_LPWSTR: return visit(value.pwszVal, lengthWithTerminator(value.pwszVal));
        case VT_CLSID: return visit(value.puuid, 1);
        case VT_BLOB: return visit(value.blob.pBlobData, value.blob.cbSize);
        // The pointer is passed as the member itself, so a visitor that takes a reference can
        // replace it.
        case VT_VECTOR | VT_R4: return visit(value.caflt.pElems, value.caflt.cElems);
        default: return S_OK;
    }
}

}  // namespace

HRESULT PropVariantClear(PROPVARIANT* value) {
    visitOwnedMemory(*value, [](void* memory, size_t) {
        CoTaskMemFree(memory);
        return S_OK;
    });
    // The value becomes empty, so clearing it again frees nothing.
    PropVariantInit(value);
    return S_OK;
}

// The old content of the target is overwritten, not freed. On failure the target ends up empty
// instead of sharing the source's memory.
HRESULT PropVariantCopy(PROPVARIANT* target, const PROPVARIANT* source) {
    // This copy still shares pointers with the source; the visitor then swaps the owned one for a
    // duplicate.
    PROPVARIANT copy = *source;
    const HRESULT result = visitOwnedMemory(copy, []<class T>(T*& elements, size_t count) {
        if (!elements)
            return S_OK;
        void* memory = CoTaskMemAlloc(count * sizeof(T));
        if (!memory)
            return E_OUTOFMEMORY;
        elements = static_cast<T*>(std::memcpy(memory, elements, count * sizeof(T)));
        return S_OK;
    });
    *target = SUCCEEDED(result) ? copy : PROPVARIANT{};
    return result;
}
