#pragma once

#include <optional>
#include <string>

#include "Module/Keys/Key.h"
#include "Module/PropertyInterfaces.h"

// Typed access to properties. A value counts only if it has exactly the type asked for.

namespace qvapo {

/// The value of a key, of whatever type; nothing if it has none.
inline std::optional<PropVariant> readVariant(IAPOPropertyMgr& manager, const PROPERTYKEY& key) {
    PropVariant value;
    return SUCCEEDED(manager.GetProperty(key, &value)) ? std::optional(std::move(value)) : std::nullopt;
}

/// Stores a changed value in `target` and returns true if it has the wanted key and type.
template <class T>
bool MatchProperty(const PROPERTYKEY& changedKey, const PROPVARIANT& value, const PROPERTYKEY& wantedKey,
                   T& target) {
    std::optional<T> typed = sameKey(changedKey, wantedKey) ? valueOf<T>(value) : std::nullopt;
    if (typed)
        target = std::move(*typed);
    return typed.has_value();
}

/// Stores a key's value in `target` if it has that type. True if the key has any value at all.
template <class T>
bool GetPropertyValue(IAPOPropertyMgr& manager, const PROPERTYKEY& key, T& target) {
    const std::optional<PropVariant> value = readVariant(manager, key);
    if (value)
        MatchProperty(key, *value, key, target);
    return value.has_value();
}

inline constexpr auto GetPropertyValueBool = GetPropertyValue<bool>;
inline constexpr auto GetPropertyValueInt = GetPropertyValue<int32_t>;
inline constexpr auto GetPropertyValueUInt = GetPropertyValue<uint32_t>;
inline constexpr auto GetPropertyValueFloat = GetPropertyValue<float>;
inline constexpr auto GetPropertyValueString = GetPropertyValue<std::wstring>;

inline constexpr auto MatchPropertyBool = MatchProperty<bool>;
inline constexpr auto MatchPropertyInt = MatchProperty<int32_t>;
inline constexpr auto MatchPropertyUInt = MatchProperty<uint32_t>;
inline constexpr auto MatchPropertyFloat = MatchProperty<float>;
inline constexpr auto MatchPropertyString = MatchProperty<std::wstring>;

}  // namespace qvapo
