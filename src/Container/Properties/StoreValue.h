#pragma once

#include <optional>

#include "Module/Keys/Key.h"
#include "Platform/Audio.h"

namespace qvapo {

/// A key's value straight from a store; nothing if there is no store, no value or one of another type.
template <class Store, class T>
std::optional<T> readStoreValue(Store* store, const Key<T>& key) {
    PropVariant value;
    if (!store || FAILED(store->GetValue(key, value.put())))
        return std::nullopt;
    return valueOf<T>(value);
}

}  // namespace qvapo
