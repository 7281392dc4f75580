#include "Module/TaggedLogger.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "Module/Diagnostics.h"
#include "Platform/Folders.h"

namespace qvapo {
namespace {

constexpr size_t kLineCapacity = 1024;
constexpr uint32_t kLogVerbose = 6;

}  // namespace

const char* nameOfKind(uint32_t kind) {
    constexpr std::array kNames{"LFX", "SFX", "GFX", "MFX", "EFX", "OSFX", "OMFX", "AECMFX"};
    return kind < kNames.size() ? kNames[kind] : "Unknown";
}

bool IsForceLogEnabled() { return hasDiagnosticsMarker("ForceLog"); }

TaggedLogger::TaggedLogger(IAudioProcessingObjectLoggingService* service, uint32_t kind)
    : service_(service), kindName_(nameOfKind(kind)), force_(IsForceLogEnabled()) {}

void TaggedLogger::Print(uint32_t level, const char* format, ...) const {
    if (!service_ || (level > threshold_ && !force_))
        return;

    char narrow[kLineCapacity] = {};
    const int tagLength = std::snprintf(narrow, sizeof narrow, "[%s] ", kindName_);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(narrow + tagLength, sizeof narrow - tagLength, format, arguments);
    va_end(arguments);

    wchar_t line[kLineCapacity];
    line[widenInto(line, kLineCapacity - 1, narrow)] = L'\0';

    // As an argument, so that a '%' in it survives; "%ls" is a wide string in every C library.
    service_->ApoLog(engineLevel_, L"%ls", line);
}

void TaggedLogger::setVerbose() {
    SetThreshold(kLogVerbose);
    Print(kLogVerbose, "setVerbose()");
}

void TaggedLogger::SetLevel(int engineLevel) {
    const bool known = engineLevel >= APO_LOG_LEVEL_ALWAYS && engineLevel <= APO_LOG_LEVEL_VERBOSE;
    engineLevel_ = known ? static_cast<APO_LOG_LEVEL>(engineLevel) : APO_LOG_LEVEL_INFO;
}

}  // namespace qvapo
