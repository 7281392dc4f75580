#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Com/Guid.h"

namespace qvapo {

inline bool sameKey(const PROPERTYKEY& a, const PROPERTYKEY& b) {
    return a.pid == b.pid && a.fmtid == b.fmtid;
}

/// A PROPVARIANT that owns its value. Making or copying a string or vector may throw std::bad_alloc.
class PropVariant : public PROPVARIANT {
public:
    PropVariant() : PROPVARIANT{} {}
    PropVariant(bool value);                          ///< VT_BOOL
    PropVariant(int32_t value);                       ///< VT_I4
    PropVariant(uint32_t value);                      ///< VT_UI4
    PropVariant(float value);                         ///< VT_R4
    PropVariant(const char* text);                    ///< VT_LPSTR
    PropVariant(const wchar_t* text);                 ///< VT_LPWSTR
    PropVariant(const std::wstring& text);            ///< VT_LPWSTR
    PropVariant(const std::vector<float>& elements);  ///< VT_VECTOR | VT_R4
    explicit PropVariant(const PROPVARIANT& other);

    static PropVariant fromClsid(const CLSID& clsid);
    static PropVariant fromBlob(std::span<const BYTE> bytes);

    PropVariant(const PropVariant& other) : PropVariant(static_cast<const PROPVARIANT&>(other)) {}
    PropVariant(PropVariant&& other) noexcept : PROPVARIANT(other.detach()) {}
    ~PropVariant() { PropVariantClear(this); }

    PropVariant& operator=(PropVariant other) noexcept {
        std::swap<PROPVARIANT>(*this, other);
        return *this;
    }

    /// Clears the value and gives the address for a call to store a new one at.
    PROPVARIANT* put() {
        PropVariantClear(this);
        return this;
    }

    /// Hands the value to the caller, who clears it.
    [[nodiscard]] PROPVARIANT detach() { return std::exchange<PROPVARIANT>(*this, PROPVARIANT{}); }

private:
    void copyFrom(const PROPVARIANT& borrowed);
};

/// The value, if the variant has exactly the type that stands for T: bool, int32_t, uint32_t, float
/// or std::wstring (where a null string is an empty one).
template <class T>
std::optional<T> valueOf(const PROPVARIANT& variant) {
    if constexpr (std::is_same_v<T, bool>) {
        return variant.vt == VT_BOOL ? std::optional<T>(variant.boolVal != 0) : std::nullopt;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return variant.vt == VT_I4 ? std::optional<T>(variant.lVal) : std::nullopt;
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return variant.vt == VT_UI4 ? std::optional<T>(variant.ulVal) : std::nullopt;
    } else if constexpr (std::is_same_v<T, float>) {
        return variant.vt == VT_R4 ? std::optional<T>(variant.fltVal) : std::nullopt;
    } else {
        static_assert(std::is_same_v<T, std::wstring>);
        return variant.vt == VT_LPWSTR ? std::optional<T>(variant.pwszVal ? variant.pwszVal : L"")
                                       : std::nullopt;
    }
}

}  // namespace qvapo
