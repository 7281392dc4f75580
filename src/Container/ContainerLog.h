#pragma once

#include <optional>
#include <string>

#include "Container/Identifiers.h"
#include "Module/TaggedLogger.h"
#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// A container's two ways into the engine's log. Both are silent until it is connected, and then open to
/// any thread but the real-time one.
class ContainerLog {
public:
    explicit ContainerLog(ContainerKind kind);

    /// Asks the engine for its logging service. The provider may be null.
    void connect(IServiceProvider* provider);

    /// Takes the logger's threshold and reporting level from the endpoint, if it has them.
    void ReadLogSettings(IPropertyStore* endpointStore);

    /// What the modules log through; may be null.
    TaggedLogger* logger() { return logger_ ? &*logger_ : nullptr; }

    const wchar_t* kindName() const { return kindName_.c_str(); }

    /// A line through the tagged logger, which the endpoint's settings can suppress.
    void print(uint32_t level, const char* format, auto... arguments) {
        if (logger_)
            logger_->Print(level, format, arguments...);
    }
    void print(uint32_t level, const char* text) { print(level, "%s", text); }

    /// A line straight to the engine.
    void report(APO_LOG_LEVEL level, const wchar_t* format, auto... arguments) const {
        if (service_)
            service_->ApoLog(level, format, arguments...);
    }

private:
    const ContainerKind kind_;
    const std::wstring kindName_;
    ComPtr<IAudioProcessingObjectLoggingService> service_;
    std::optional<TaggedLogger> logger_;
};

}  // namespace qvapo
