#pragma once

#include <type_traits>

#include "Platform/Com/ComPtr.h"

namespace qvapo::engine {

/// Answers a COM getter with a value.
template <class T>
HRESULT handOut(std::type_identity_t<T> value, T* result) {
    if (!result)
        return E_POINTER;
    *result = value;
    return S_OK;
}

/// Answers a COM getter with a new reference, or with `failure` if there is no object.
template <class Object, class Interface>
HRESULT handOut(ComPtr<Object> object, Interface** result, HRESULT failure = E_FAIL) {
    if (!result)
        return E_POINTER;
    *result = object.detach();
    return *result ? S_OK : failure;
}

}  // namespace qvapo::engine
