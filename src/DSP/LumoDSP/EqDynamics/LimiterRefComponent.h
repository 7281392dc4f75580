#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "DSP/LumoDSP/EqDynamics/LimiterStages.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {

/// How many channels are limited together. Any other code means two.
enum limiter_ref_layout : uint32_t {
    LIMITER_REF_FRONT_PAIR = 0,
    LIMITER_REF_STEREO = 1,
    LIMITER_REF_4_CHANNELS = 2,
    LIMITER_REF_6_CHANNELS = 3,
    LIMITER_REF_7_CHANNELS = 4,
    LIMITER_REF_8_CHANNELS = 5,
};

struct limiter_ref_config {
    uint32_t layoutCode = LIMITER_REF_STEREO;
    float sampleRate = 0.0f;
    uint32_t blockFrames = 0;  ///< 1 to 128 whole segments; 1024 suits every rate
};

/// A look-ahead limiter that holds up to eight channels at or below full scale with one common gain.
///
/// The audio is delayed by nine segments: 144 samples at 88.2 and 96 kHz, 72 at every other rate. The dB
/// conversions are short polynomials that err downwards, so the ceiling lies between 0.98 and 1.0.
/// The delay lines point into the state: do not move it after initialisation.
struct limiter_ref_state {
    static constexpr uint32_t kLongSegmentFrames = 16;
    /// The look-ahead at the rates with long segments, which no other rate exceeds.
    static constexpr uint32_t kLongestDelayFrames = kLimiterWindow * kLongSegmentFrames;

    uint32_t blockFrames = 0;
    uint32_t channels = 0;
    limiter_gain_state gain;
    std::array<dsp_delay_line, kChannelPositions> delayLine{};
    std::array<std::array<float, kLongestDelayFrames>, kChannelPositions> delayStore{};
};

/// Starts from silence and unity gain.
void limiter_ref_init(limiter_ref_state& state, const limiter_ref_config& config);

/// Limits one block in place in as many of `channels` as the layout has, and delays the rest, up to eight,
/// alike, so that every channel leaves in step. Null channels are skipped.
void limiter_ref_process(limiter_ref_state& state, std::span<float* const> channels);

/// Forgets the audio that is waiting in the look-ahead.
void limiter_ref_clear_delay(limiter_ref_state& state);

}  // namespace qvapo
