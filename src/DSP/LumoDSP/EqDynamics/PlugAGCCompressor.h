#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "DSP/Primitives/DelayBuffer.h"
#include "DSP/Primitives/Streaming.h"

namespace qvapo {

/// A look-ahead automatic gain control for one or two channels, at up to 48 kHz.
///
/// It compresses whatever lies above a very low threshold, measured above 200 Hz in the louder channel,
/// and makes up 22 dB. The audio runs 20 ms behind the detector. The delay is read through two taps with
/// a cross-fade between them, so that it can change without a click.
/// Its owner calls it from one thread at a time; Read() and the setters suit the processing thread.
class CPlugAGCCompressor final : public CPlug {
public:
    /// The longest delay that SetDelayTime() takes.
    static constexpr float kMaxDelaySeconds = 0.05f;

    explicit CPlugAGCCompressor(CStreamingSource& upstream);

    /// Reads from upstream and levels slots 0 and 1 in place. The slots after them, up to the eighth, hold
    /// the stream's other channels: they are delayed as the levelled pair is, so that all stay in step, but
    /// not levelled. A null slot is skipped.
    StreamStatus Read(_AUDIOBUFFER& buffer) override;

    /// Off, the plug glides to unity gain and to its shortest delay; on again, it takes both back.
    void SetEnabled(bool enabled);

    /// The threshold lies 12 dB below this level.
    void SetTargetLevel(float db);
    /// The share of the compression that is applied, from 0 to 1. Without effect while off.
    void SetGainLimit(float weight);
    /// Without effect while off.
    void SetMakeupGain(float db);
    void SetAttackTime(float seconds);
    void SetReleaseTime(float seconds);
    /// Between 30 samples and 50 ms.
    void SetDelayTime(float seconds);

    /// Returns to silence, unity gain and the 20 ms delay. The settings stay, whether on or off.
    void ResetState();

    /// Forgets the audio that is waiting in the look-ahead.
    void clearDelay();

    /// The frames by which the audio now heard comes out late; while the taps fade, the nearer one's.
    uint32_t delayFrames() const { return taps_.heard() - 1; }

private:
    static constexpr uint32_t kMaxChannels = 2;
    static constexpr size_t kMaxFollowers = 6;
    static constexpr size_t kLineFrames = 2400;

    using DelayLine = CDelayBuffer<float, kLineFrames>;

    /// A first-order high-pass: y = b (x - x1) - a y1.
    struct HighPass {
        float b;
        float a;
    };

    struct Channel {
        DelayLine line;
        float x1 = 0.0f;
        float y1 = 0.0f;
        float power = 0.0f;
    };

    /// Two read positions in the delay lines, and the cross-fade between them.
    struct Taps {
        uint32_t first = 0;
        uint32_t second = 0;
        float fade = 1.0f;  ///< the weight of the first
        float step = 0.0f;  ///< per frame; 0 at rest

        uint32_t heard() const { return fade > 0.5f ? first : second; }
        void advance();
    };

    struct Makeup {
        float gain = 1.0f;
        float weight = 0.0f;  ///< of the compression
    };

    struct Gains {
        float smoothed = 1.0f;
        float held = 1.0f;
        float output = 1.0f;
    };

    StreamStatus OnStateChange(int state) override;
    void OnFormatChange(StreamFormat format) override;
    void ProcessBlock(const _AUDIOBUFFER& buffer);

    static HighPass detectorFilterAt(uint32_t sampleRate);
    float decadeCoef(float seconds) const;
    void fadeTo(uint32_t delayFrames);

    void detect(Channel& channel, const float* samples, std::span<float> powers) const;
    void compress(std::span<float> powersToGains) const;
    void smooth(std::span<float> gains);
    void delayAndScale(DelayLine& line, float* samples, std::span<const float> gains) const;

    bool enabled_ = true;
    float rate_ = 0.0f;
    float thresholdBels_ = -6.2f;
    float attackSeconds_ = 0.004f;
    float releaseSeconds_ = 8.0f;
    Makeup makeup_;  ///< kept, though not applied, while off
    uint32_t savedDelay_ = 0;

    HighPass detectorFilter_{};
    float powerCoef_ = 0.0f;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float outputCoef_ = 0.0f;
    float fadeStep_ = 0.0f;

    std::array<Channel, kMaxChannels> channels_;
    std::array<DelayLine, kMaxFollowers> followers_;
    Taps taps_;
    Gains gains_;
};

}  // namespace qvapo
