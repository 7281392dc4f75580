#include "Platform/Com/Guid.h"

#include <cstdio>

namespace qvapo {

std::string guidToString(const GUID& guid) {
    const auto& tail = guid.Data4;
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, tail[0], tail[1], tail[2],
                  tail[3], tail[4], tail[5], tail[6], tail[7]);
    return text;
}

}  // namespace qvapo
