#pragma once

#include <cstdint>
#include <vector>

namespace qvapo {

/// In a registration, stands for every message.
inline constexpr uint32_t kAnyMessage = 0;

/// Where an analysis plug-in stands. Its payload is a TimingPayload.
inline constexpr uint32_t kTimingMessage = 5;

struct TimingPayload {
    float analysisSeconds;
    float outputSeconds;
    float timeRatio;
};

struct CAudioMessage {
    uint32_t id;
    const void* payload;  ///< of the type that goes with the id; valid only during delivery
};

/// Whatever can send and receive messages.
class CAudioMessageSink {
public:
    virtual ~CAudioMessageSink() = default;
    virtual void OnMessage(const CAudioMessage& /*message*/, const CAudioMessageSink* /*sender*/) {}
};

/// Delivers messages between the plug-ins of one graph, at once and on the thread that drives it.
class CMessageCenter {
public:
    /// A sink gets each message once, however often it registers.
    void Register(CAudioMessageSink* sink, uint32_t id);

    /// kAnyMessage removes all that the sink has registered; another id only the registration for that id.
    void Unregister(const CAudioMessageSink* sink, uint32_t id);

    /// In the order of registration.
    void Dispatch(const CAudioMessage& message, const CAudioMessageSink* sender) const;

private:
    struct Registration {
        CAudioMessageSink* sink;
        uint32_t id;

        bool covers(uint32_t messageId) const { return id == messageId || id == kAnyMessage; }
    };

    std::vector<Registration> registrations_;
};

}  // namespace qvapo
