#pragma once

// The names that the source gives to keys and modules. The build collects them from the headers.

#include <span>
#include <string_view>

#include "Container/Identifiers.h"
#include "Module/Keys/Key.h"

namespace qvapo::host {

/// What the command line calls a value of type T; empty if it has no word for it.
template <class T>
inline constexpr std::string_view kTypeName;
template <>
inline constexpr std::string_view kTypeName<bool> = "bool";
template <>
inline constexpr std::string_view kTypeName<int32_t> = "i4";
template <>
inline constexpr std::string_view kTypeName<uint32_t> = "ui4";
template <>
inline constexpr std::string_view kTypeName<float> = "r4";
template <>
inline constexpr std::string_view kTypeName<std::vector<float>> = "r4[]";
template <>
inline constexpr std::string_view kTypeName<std::wstring> = "str";

struct KeyName {
    template <class T>
    constexpr KeyName(std::string_view text, const Key<T>& typed)
        : name(text), key(typed), type(kTypeName<T>) {}
    constexpr KeyName(std::string_view text, const PROPERTYKEY& untyped) : name(text), key(untyped) {}
    constexpr KeyName(std::string_view text, const KeyFamily& family)
        : name(text), key{family.fmtid, 0}, coversSeveral(true) {}

    std::string_view name;
    PROPERTYKEY key;
    std::string_view type;  ///< empty if it is not known
    bool coversSeveral = false;
};

struct ModuleName {
    std::string_view name;
    ModuleId id;
};

std::span<const KeyName> keyNames();
std::span<const ModuleName> moduleNames();

}  // namespace qvapo::host
