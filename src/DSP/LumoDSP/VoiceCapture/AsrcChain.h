#pragma once

#include <vector>

#include "DSP/LumoDSP/VoiceCapture/AsrcStage.h"

namespace qvapo {

/// Converts a stream of up to 8 channels between any two of the rates 8000, 11025, 16000, 22050, 32000,
/// 44100, 48000, 88200, 96000, 176400 and 192000 Hz, in as many hops as that takes. Push any number of
/// frames, then read what is ready. Each hop starts with two silent blocks and loses up to 0.7 dB.
///
/// One thread at a time. Create(), Reset() and Reserve() allocate and may throw std::bad_alloc; so may
/// Process(), but only beyond what Reserve() was told.
class AsrcChain {
public:
    /// The rates that a conversion passes through, both ends included; just a 0 for an unknown pair.
    static std::vector<uint32_t> FindRatePath(uint32_t inputRate, uint32_t outputRate);

    /// Sets the stages up; Reset() must follow. False, with the chain as it was, for an unknown pair.
    bool Create(uint32_t channels, uint32_t channelMask, uint16_t bitsPerSample, uint32_t inputRate,
                uint32_t outputRate);

    /// Starts every stage afresh. Frames that are ready stay, unless discardQueued() is called too.
    void Reset();
    void discardQueued();

    /// After Create(): makes room for pushes of up to `pushFrames` while up to `backlog` frames are unread.
    void Reserve(size_t pushFrames, size_t backlog = 0);

    /// Takes all the frames. A chain without stages drops them.
    void Process(size_t frames, AsrcInput channels);

    size_t GetAvailable() const { return stages_.empty() ? 0 : stages_.back().GetAvailable(); }

    /// False, with nothing changed, if the chain has no stages or fewer frames are available.
    bool Read(size_t frames, AsrcOutput channels);

    /// Process() if `push` is set, then Read() into the same buffers.
    bool ProcessAndRead(bool push, size_t frames, AsrcOutput channels);

    /// Sets a parameter of every stage's core.
    void SetParam(uint32_t index, float value);

    // Each is 0 for a chain without stages.
    uint32_t GetInputRate() const { return stages_.empty() ? 0 : stages_.front().GetInputRate(); }
    uint32_t GetOutputRate() const { return stages_.empty() ? 0 : stages_.back().GetOutputRate(); }
    uint32_t GetChannelCount() const { return stages_.empty() ? 0 : stages_.back().GetChannelCount(); }

private:
    std::vector<AsrcStage> stages_;
};

}  // namespace qvapo
