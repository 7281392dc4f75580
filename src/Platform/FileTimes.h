#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace qvapo {

/// When a file was last accessed; nothing if that cannot be found out.
std::optional<std::chrono::system_clock::time_point> lastAccessTime(const std::filesystem::path& path);

}  // namespace qvapo
