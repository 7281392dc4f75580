#pragma once

#include "Engine/LoopbackEndpoint.h"
#include "Host/WaveStreams.h"

namespace qvapo::host {

/// Plays a wave file on a render endpoint, in step with a capture stream, and silence after its end.
/// A mono file sounds from both loudspeakers. Errors are thrown with a message for the user.
class Playback {
public:
    explicit Playback(const std::filesystem::path& path);

    /// Before each processing call on `capture`: plays as much as that call lasts.
    void accompany(const engine::Endpoint& capture, uint32_t callFrames, uint32_t captureRate);

    void close() { file_.close(); }

private:
    void awaitCanceller(const engine::Endpoint& capture);

    WaveInput file_;
    const engine::Format format_;
    const engine::LoopbackEndpoint speakers_;
    std::vector<float> samples_;
    uint64_t captureFrames_ = 0;
    uint64_t playedFrames_ = 0;
    uint32_t callsSwitchedOn_ = 0;
    bool listening_ = false;
};

}  // namespace qvapo::host
