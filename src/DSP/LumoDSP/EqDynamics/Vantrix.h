#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/VantrixTuning.h"
#include "DSP/Primitives/AudioBuffer.h"
#include "DSP/Primitives/Streaming.h"

namespace qvapo {

/// Dynamic restoration as a streaming stage. When the low or the high band of the front mid signal rises
/// above its recent level, a shelf briefly raises that band in the three front channels. The shelves change
/// from one overlapping frame to the next, which delays those channels by a step; the other speakers are
/// held back as long, so that all stay in step. Then all channels but the LFE pass two fixed shelves.
///
/// Format calls allocate. The setters and Read() belong to the processing thread.
class CVantrix final : public CStreamingSink, public CStreamingSource {
public:
    static constexpr uint32_t kStepFrames = 128;
    static constexpr uint32_t kFullStrength = 100;

    /// `blockDuration`, in units of 100 ns, sizes the analysis buffer. At a rate where it is less than a
    /// step, the audio passes unprocessed.
    CVantrix(StreamStatus& status, CStreamingSource& upstream, uint32_t blockDuration);

    StreamStatus SetState(int state) override;
    StreamStatus SetFormat(const StreamFormat& format) override;
    StreamStatus NegotiateFormat(const StreamFormat& format) override;

    /// Frames after the last whole step stay as they are, as does everything after a refused rate.
    StreamStatus Read(_AUDIOBUFFER& buffer) override;

    /// Starts afresh at this rate. False for one without tables, or for lack of memory.
    bool ConfigureForRate(uint32_t sampleRate);

    void SetEnabled(bool enabled) { enabled_ = enabled; }

    /// Has the next step start the filters and frames from silence, with no boost. The levels that an onset
    /// must stand out from are kept.
    void clearHistory() { resetPending_ = true; }

    /// In percent; no more than the ceiling.
    void SetStrength(uint32_t percent);
    void SetMaxStrength(uint32_t percent);
    uint32_t GetMaxStrength() const { return maxStrength_; }

private:
    static constexpr size_t kFrontChannels = 3;
    static constexpr size_t kHistorySteps = 40;

    using Step = std::array<float, kStepFrames>;

    struct Band {
        CHspIIR3State filter;
        std::array<float, kHistorySteps> levels{};  ///< oldest at `historyIndex_`
        float boost = 0.0f;
    };

    struct FrontChannel {
        Step input{};  ///< the first half of the next frame
        Step tail{};   ///< the second half of the last frame, awaiting its overlap
        CHspIIR1State highShelf;
        CHspIIR2State lowShelf;
    };

    bool followRate(uint32_t sampleRate);
    void SetStrengthCurve(float strength);
    void reset();

    void ProcessBlock(const _AUDIOBUFFER& buffer);
    void analyse(const float* left, const float* right);
    float measure(Band& band, float* samples, const float* mid) const;
    void detect(Band& band, float level, float release) const;
    void designFrontShelves();
    void ProcessChannel(float* step, FrontChannel& channel);

    uint32_t blockDuration_;
    const VantrixRate* rate_ = nullptr;  ///< null after a refusal
    VantrixTuning tuning_;
    uint32_t strength_ = 65;
    uint32_t maxStrength_ = kFullStrength;
    bool enabled_ = false;
    bool resetPending_ = true;
    bool strengthChanged_ = true;

    CAudioBuffer<float> analysis_;
    Band low_;
    Band high_;
    size_t historyIndex_ = 0;
    float envelope_ = 0.0f;
    float smoothedLowLevel_ = 0.0f;

    std::array<FrontChannel, kFrontChannels> fronts_;
    std::array<Step, kSpeakerSlots> heldBack_{};  ///< the other speakers, a step behind with the fronts
    std::array<CHspIIR2State, kSpeakerSlots> outputEq_;
};

}  // namespace qvapo
