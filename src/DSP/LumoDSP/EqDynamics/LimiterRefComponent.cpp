/*
 * Limits a block in place with look-ahead: segment peaks are measured on the incoming samples, the
 * samples are delayed, and gains derived from the peaks are applied to the delayed signal.
 * limiter_ref_init must come first, as it fixes the block length, segment length and delay that
 * each call relies on. One set of gains serves all limited channels, which keeps their balance.
 */
#include "DSP/LumoDSP/EqDynamics/LimiterRefComponent.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace qvapo {
namespace {

constexpr uint32_t kShortSegmentFrames = 8;

constexpr float kDbPerOctave = 6.0206f;
constexpr float kOctavesPerDb = 0.1660964f;

// The fields of a float.
constexpr int kMantissaBits = 23;
constexpr int kExponentBias = 127;
constexpr uint32_t kMantissaMask = (1u << kMantissaBits) - 1;

// An unknown layout code counts as stereo.
uint32_t channelsOf(uint32_t layoutCode) {
    switch (layoutCode) {
        case LIMITER_REF_4_CHANNELS: return 4;
        case LIMITER_REF_6_CHANNELS: return 6;
        case LIMITER_REF_7_CHANNELS: return 7;
        case LIMITER_REF_8_CHANNELS: return 8;
        default: return 2;
    }
}

uint32_t segmentFramesAt(float sampleRate) {
    const auto rate = static_cast<uint32_t>(sampleRate);
    // Other rates, 192 kHz included, use the short segment.
    return rate == 88200 || rate == 96000 ? limiter_ref_state::kLongSegmentFrames : kShortSegmentFrames;
}

/// 20 log10 of a finite peak above 1: whole octaves, and a cubic over the mantissa in [0.5, 1).
float approximateDb(float peak) {
    const auto bits = std::bit_cast<uint32_t>(peak);
    // The bias is taken one lower to suit a mantissa in [0.5, 1): 1.5 splits into 1 octave and
    // 0.75, giving about 3.55 dB against an exact 3.52.
    const int octaves = static_cast<int>(bits >> kMantissaBits) - (kExponentBias - 1);
    const auto m = std::bit_cast<float>((bits & kMantissaMask) | std::bit_cast<uint32_t>(0.5f));
    return kDbPerOctave * static_cast<float>(octaves) +
           (((7.877619f * m - 26.388891f) * m + 37.838703f) * m - 19.327406f);
}

/// The gain of a level below 0 dB: whole octaves, and a cubic over the rest of an octave.
float approximateGain(float db) {
    const float octaves = db * kOctavesPerDb;
    int whole = static_cast<int>(octaves);
    // The cast rounds towards zero, so negative fractions need one less: -9 dB is -1.495 octaves,
    // split into -2 and 0.505.
    whole -= static_cast<float>(whole) > octaves;
    const float f = octaves - static_cast<float>(whole);
    // Clamping the exponent field at 0 turns extremely low levels into a gain of 0 instead of
    // shifting a negative number.
    const auto powerOfTwo = std::bit_cast<float>(std::max(whole + kExponentBias, 0) << kMantissaBits);
    return (((0.039711263f * f + 0.23278488f) * f + 0.69307363f) * f + 0.999999f) * powerOfTwo;
}

/// Returns whether any of the look-ahead peaks exceeds full scale.
bool limiter_ref_detect_peak(limiter_ref_state& state, std::span<float* const> channels,
                             std::span<float> peaks) {
    limiter_segment_peaks(peaks, channels, state.gain.segmentFrames);
    return limiter_look_ahead(state.gain, peaks);
}

void limiter_ref_apply_gain(limiter_ref_state& state, std::span<float* const> channels,
                            std::span<float> points) {
    // Read before the state is passed on for new gains, and shared by all channels.
    const float previousGain = state.gain.lastGain;
    limiter_peaks_to_gains(state.gain, points, approximateDb, approximateGain);
    for (float* channel : channels) {
        if (channel)
            limiter_apply_gain(channel, previousGain, points, state.gain.segmentFrames);
    }
}

}  // namespace

void limiter_ref_init(limiter_ref_state& state, const limiter_ref_config& config) {
    const uint32_t segmentFrames = segmentFramesAt(config.sampleRate);
    assert(config.blockFrames % segmentFrames == 0 && "temp - floor(temp) == 0.0f");
    assert(config.blockFrames <= kLimiterMaxPoints * segmentFrames);

    // This wipes the whole state, so it has to precede the gain and delay setup.
    state = {.blockFrames = config.blockFrames, .channels = channelsOf(config.layoutCode)};
    limiter_gain_init(state.gain, config.sampleRate, segmentFrames);
    assert(config.blockFrames > state.gain.delayFrames() && "samplesToCopy > 0");
    // All positions get a line, since processing also delays channels beyond the layout's count.
    for (size_t c = 0; c < kChannelPositions; ++c)
        dsp_delay_line_init(state.delayLine[c], state.delayStore[c].data(), state.gain.delayFrames());
}

void limiter_ref_process(limiter_ref_state& state, std::span<float* const> channels) {
    channels = channels.first(std::min(channels.size(), kChannelPositions));
    const std::span limited = channels.first(std::min<size_t>(channels.size(), state.channels));
    std::array<float, kLimiterMaxPoints> storage;
    const std::span points(storage.data(), state.blockFrames / state.gain.segmentFrames);

    // Must precede the delay, which overwrites the samples in place.
    const bool overloaded = limiter_ref_detect_peak(state, limited, points);
    // Delayed even when nothing is limited, so that latency stays constant and unlimited channels
    // stay aligned.
    for (size_t c = 0; c < channels.size(); ++c) {
        if (channels[c])
            dsp_delay_line_process(channels[c], channels[c], state.delayLine[c], state.blockFrames);
    }
    // A reduction still in progress has to continue after the peaks have passed.
    if (overloaded || state.gain.reducing())
        limiter_ref_apply_gain(state, limited, points);
}

// Samples and peaks go together, or old peaks would lower the gain for audio that is gone.
void limiter_ref_clear_delay(limiter_ref_state& state) {
    state.delayStore = {};
    state.gain.peakHistory = {};
}

}  // namespace qvapo
