#pragma once

#include <string_view>

#include "Platform/Windows.h"

namespace qvapo {

/// Hands a text across an interface: a terminated copy that the caller frees with CoTaskMemFree.
inline HRESULT copyToTaskString(std::wstring_view text, LPWSTR* copy) {
    if (!copy)
        return E_POINTER;
    *copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*copy)
        return E_OUTOFMEMORY;
    (*copy)[text.copy(*copy, text.size())] = L'\0';
    return S_OK;
}

}  // namespace qvapo
