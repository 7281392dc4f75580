#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Windows.h"

namespace qvapo {

/// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in either case; what follows the closing brace is
/// not examined. On E_FAIL, `guid` holds the digits read so far.
constexpr HRESULT ParseGuidString(const char* text, GUID* guid) {
    *guid = {};
    int digitIndex = 0;
    for (const char expected : std::string_view("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}")) {
        const char found = *text++;
        if (expected != 'X') {
            if (found != expected)
                return E_FAIL;
            continue;
        }
        const size_t position = std::string_view("0123456789abcdefABCDEF").find(found);
        if (position == std::string_view::npos)
            return E_FAIL;
        const auto append = [digit = position < 16 ? position : position - 6]<class Field>(Field& field) {
            field = static_cast<Field>(field << 4 | digit);
        };
        if (digitIndex < 8)
            append(guid->Data1);
        else if (digitIndex < 12)
            append(guid->Data2);
        else if (digitIndex < 16)
            append(guid->Data3);
        else
            append(guid->Data4[(digitIndex - 16) / 2]);
        ++digitIndex;
    }
    return S_OK;
}

/// A GUID constant from its text with braces. A malformed text does not compile.
consteval GUID makeGuid(const char* text) {
    GUID guid{};
    if (FAILED(ParseGuidString(text, &guid)))
        throw "malformed GUID";
    return guid;
}

/// The upper-case text with braces.
std::string guidToString(const GUID& guid);

/// The identifier of a COM interface. Ours, and all of them on Linux, carry it as `kIid`.
template <class Interface>
const IID& iidOf() {
#ifdef _WIN32
    if constexpr (!requires { Interface::kIid; })
        return __uuidof(Interface);
    else
#endif
        return Interface::kIid;
}

}  // namespace qvapo
