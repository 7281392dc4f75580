#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// Levels of a message. Those up to the logger's threshold are printed.
inline constexpr uint32_t kLogError = 2;
inline constexpr uint32_t kLogInfo = 4;
inline constexpr uint32_t kLogDetail = 5;

/// A container's logger: writes lines, tagged with the container's kind, to the audio engine's logging
/// service. Takes no lock and allocates nothing, so any thread may print.
class TaggedLogger {
public:
    /// Looks for the ForceLog marker, once. Without a service the logger is silent.
    TaggedLogger(IAudioProcessingObjectLoggingService* service, uint32_t kind);

    /// As printf. A line is cut at 1023 characters.
    [[gnu::format(printf, 3, 4)]] void Print(uint32_t level, const char* format, ...) const;

    void SetThreshold(uint32_t threshold) { threshold_ = threshold; }
    void SetDefaultThreshold() { SetThreshold(3); }
    void setVerbose();

    /// The APO_LOG_LEVEL with which every line is reported; "info" for a number that is none.
    void SetLevel(int engineLevel);

private:
    ComPtr<IAudioProcessingObjectLoggingService> service_;
    const char* kindName_;
    bool force_;
    std::atomic<uint32_t> threshold_{kLogInfo};
    std::atomic<APO_LOG_LEVEL> engineLevel_{APO_LOG_LEVEL_INFO};
};

/// How a kind of container is named in the log.
const char* nameOfKind(uint32_t kind);

/// Whether the marker file is there that makes a new logger print every level.
bool IsForceLogEnabled();

}  // namespace qvapo
