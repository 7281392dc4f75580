#include "Module/Diagnostics.h"

#include "Platform/Folders.h"

namespace qvapo {

std::optional<std::filesystem::path> diagnosticsFolder() {
    const std::optional<std::filesystem::path> appData = commonAppDataFolder();
    if (!appData)
        return std::nullopt;
    std::filesystem::path folder = *appData / "Zentari" / "DumpData";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? std::nullopt : std::optional(std::move(folder));
}

bool hasDiagnosticsMarker(const char* name) {
    const std::optional<std::filesystem::path> folder = diagnosticsFolder();
    std::error_code error;
    return folder && std::filesystem::exists(*folder / name, error);
}

}  // namespace qvapo
