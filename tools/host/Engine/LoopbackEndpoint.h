#pragma once

#include <memory>
#include <span>

#include "Engine/DeviceEnumerator.h"

namespace qvapo::engine {

/// A render endpoint whose loopback streams deliver what its owner plays, in lockstep: no time passes for
/// a listener but that of the audio played, so a run is repeatable and need not wait for a clock.
/// One thread plays; listeners poll from their own.
class LoopbackEndpoint {
public:
    explicit LoopbackEndpoint(const WAVEFORMATEXTENSIBLE& mixFormat);

    /// With this many channels of 32-bit float.
    LoopbackEndpoint(uint32_t sampleRate, uint32_t channels);

    Endpoint& endpoint() const { return *plug_.endpoint(); }

    /// Waits until a loopback stream is being polled; false if none is within a few seconds.
    bool awaitListener() const;

    /// Hands interleaved frames to every loopback stream that runs, and waits until each has been drained
    /// and is being polled again, by when its listener has dealt with them. False if one takes too long.
    bool play(std::span<const float> interleaved) const;

private:
    struct Mixer;
    class Client;

    const std::shared_ptr<Mixer> mixer_;
    const PluggedEndpoint plug_;
};

}  // namespace qvapo::engine
