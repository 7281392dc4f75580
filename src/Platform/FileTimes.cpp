#include "Platform/FileTimes.h"

#ifdef _WIN32
#include "Platform/Windows.h"
#else
#include <sys/stat.h>
#endif

namespace qvapo {

using std::chrono::system_clock;

std::optional<system_clock::time_point> lastAccessTime(const std::filesystem::path& path) {
#ifdef _WIN32
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    constexpr std::chrono::seconds kFrom1601To1970{11'644'473'600};
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes))
        return std::nullopt;
    const FILETIME& time = attributes.ftLastAccessTime;
    return system_clock::time_point(Ticks(int64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) -
                                    kFrom1601To1970);
#else
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return system_clock::from_time_t(status.st_atim.tv_sec) +
           std::chrono::nanoseconds(status.st_atim.tv_nsec);
#endif
}

}  // namespace qvapo
