#include "Platform/Memory.h"

#include <cstdint>
#include <optional>

#ifdef _WIN32
#include "Platform/Windows.h"
#else
#include <fstream>
#include <limits>
#include <string>
#endif

namespace qvapo {
namespace {

/// Where the writable region around an address ends; nothing if the address is not writable.
std::optional<uintptr_t> endOfWritableRegion(uintptr_t address) {
#ifdef _WIN32
    constexpr DWORD kWritable =
        PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof(region)) &&
        region.State == MEM_COMMIT && (region.Protect & kWritable) && !(region.Protect & PAGE_GUARD))
        return reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
#else
    std::ifstream regions("/proc/self/maps");  // lines of "begin-end rwxp ..."
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    for (std::string rights; regions >> std::hex >> begin >> dash >> end >> rights;) {
        if (begin <= address && address < end && rights.at(1) == 'w')
            return end;
        regions.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
#endif
    return std::nullopt;
}

}  // namespace

bool isWritableArray(void* elements, size_t count, size_t elementBytes) {
    auto address = reinterpret_cast<uintptr_t>(elements);
    if (count > (UINTPTR_MAX - address) / elementBytes)
        return false;
    for (const uintptr_t end = address + count * elementBytes; address < end;) {
        const auto regionEnd = endOfWritableRegion(address);
        if (!regionEnd)
            return false;
        address = *regionEnd;
    }
    return true;
}

}  // namespace qvapo
