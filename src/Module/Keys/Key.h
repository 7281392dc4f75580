#pragma once

#include "Platform/Com/PropVariant.h"

namespace qvapo {

/// A property key that knows the type of its value: bool, int32_t, uint32_t, float, std::wstring or
/// std::vector<float>.
template <class T>
struct Key : PROPERTYKEY {
    using Value = T;

    consteval Key(const char* guid, DWORD id) : PROPERTYKEY{makeGuid(guid), id} {}
    constexpr Key(const GUID& guid, DWORD id) : PROPERTYKEY{guid, id} {}
};

/// One name for several keys that share a GUID and differ in their property id.
struct KeyFamily {
    GUID fmtid;

    consteval KeyFamily(const char* guid) : fmtid(makeGuid(guid)) {}

    template <class T>
    constexpr Key<T> at(DWORD id) const {
        return {fmtid, id};
    }
};

}  // namespace qvapo
