#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/LimiterStages.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {

enum peak_limiter_param : uint32_t {
    PEAK_LIMITER_ENABLE,        ///< 0 to 1; at 0 the reduction fades out and only the delay remains
    PEAK_LIMITER_LAYOUT,        ///< the channel layout, 0 to 12
    PEAK_LIMITER_REDUCTION_DB,  ///< read only: the deepest reduction since the last reading, positive
};

/// A look-ahead limiter that holds the channels of a layout at full scale with one common gain.
///
/// Its segments grow with the sample rate, so that the delay stays near 1.5 ms: 36, 72, 144 or 288
/// samples. The delay lines point into the state: do not move it after initialisation.
struct peak_limiter_state {
    static constexpr uint32_t kLongestSegmentFrames = 32;

    struct parameters {
        float enable = 0.0f;
        float layout = 0.0f;
    };
    parameters live;
    parameters pending;  ///< taken over at the next block

    uint32_t blockFrames = 0;
    float minGainDb = 0.0f;
    limiter_gain_state gain;
    std::array<dsp_delay_line, kChannelPositions> delay{};
    std::array<std::array<float, kLimiterWindow * kLongestSegmentFrames>, kChannelPositions> delayStore{};
};

/// Takes the output layout, the rate and the block length (at most 128 whole segments) from `config`.
/// Delayed audio and histories are kept, so that a running stream can change its layout.
void peak_limiter_init(peak_limiter_state& state, const core_config& config);

/// Limits one block in the positions of the layout, and delays those outside it alike. Positions that lack
/// an input or an output are skipped.
void peak_limiter_process(peak_limiter_state& state, const band_table& io);

core_status peak_limiter_set_param(peak_limiter_state& state, uint32_t index, float value);

/// Reads a value in effect. Reading the reduction restarts that meter.
core_status peak_limiter_get_param(float& value, peak_limiter_state& state, uint32_t index);

/// Forgets the audio that is waiting in the look-ahead.
void peak_limiter_clear_delay(peak_limiter_state& state);

}  // namespace qvapo
