#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/ComObject.h"

namespace qvapo::engine {

struct LogLine {
    APO_LOG_LEVEL level;
    std::string text;
};

/// The engine's logging service, and the provider that offers it. Keeps the latest lines. Any thread.
class LoggingService final : public ComObject<IServiceProvider, IAudioProcessingObjectLoggingService> {
public:
    std::vector<LogLine> lines() const;

    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** object) override;
    void ApoLog(APO_LOG_LEVEL level, LPCWSTR format, ...) override;

private:
    mutable std::mutex mutex_;
    std::deque<LogLine> lines_;
};

}  // namespace qvapo::engine
