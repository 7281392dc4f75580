#pragma once

#include <filesystem>
#include <optional>

namespace qvapo {

/// The folder for marker files and dumps, created if need be: Zentari\DumpData in the common
/// application data. Nothing if it cannot be had.
std::optional<std::filesystem::path> diagnosticsFolder();

/// Whether a marker file of this name is in that folder.
bool hasDiagnosticsMarker(const char* name);

}  // namespace qvapo
