#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

/// Where a parameter exists for each channel position, add the position to its index.
enum calibrator_param : uint32_t {
    CALIBRATOR_CENTER_FILTER = 0,    ///< 0 to 1: a peak of 4 dB near 280 Hz on the centre speaker
    CALIBRATOR_MASTER_LEVEL_DB = 1,  ///< -200 to 9; sets the level of every position
    CALIBRATOR_LEVEL_DB = 2,         ///< per position, -200 to 9
    CALIBRATOR_TRIM_DB = 10,         ///< per position, -20 to 20
    CALIBRATOR_POLARITY = 18,        ///< per position, 0 to 1; 1 inverts
    CALIBRATOR_DELAY_SECONDS = 26,   ///< per position, 0 to 0.015; only the differences count
    CALIBRATOR_GLIDE_SECONDS = 34,   ///< 0 to 0.5, rounded to whole blocks
    CALIBRATOR_SETTLED = 35,         ///< read only: 0 while the gains glide, else 1
    CALIBRATOR_MUTE = 36,            ///< 0 to 1
    CALIBRATOR_OUTPUT_TRIM_DB = 37,  ///< -12 to 0
    CALIBRATOR_PARAM_COUNT
};

/// Aligns a set of speakers in time, level and polarity. Gains and the centre filter glide; delays jump.
///
/// The delay lines point into the state: do not move it after initialisation.
struct calibrator_state {
    static constexpr size_t kDelayLines = kChannelPositions - 1;  ///< the earliest speaker needs none
    static constexpr size_t kLongestDelay = 2880;                 ///< 15 ms at 192 kHz

    std::array<float, CALIBRATOR_PARAM_COUNT> live{};
    std::array<float, CALIBRATOR_PARAM_COUNT> pending{};  ///< taken over at the next block

    uint32_t sampleRate = 0;
    uint32_t blockFrames = 0;
    dsp_channel_layout layout{};
    uint32_t glideBlocks = 0;

    dsp_biquad_coefs centerEq;
    dsp_biquad_coefs centerEqStep;
    dsp_biquad_state centerEqState;
    uint32_t centerEqGlideCount = 0;  ///< frames to go

    std::array<dsp_ramp, kChannelPositions> gains{};
    uint32_t gainGlideCount = 0;  ///< frames to go

    std::array<dsp_delay_line, kDelayLines> delayLines{};
    std::array<dsp_delay_line*, kChannelPositions> positionDelay{};  ///< null for no delay
    std::array<std::array<float, kLongestDelay>, kDelayLines> delayStorage{};
};

/// Takes the output layout, the rate and the block length from `config`. The glide time returns to 10 ms and
/// the output trim to -3 dB; the other parameters are kept, and all take effect at once.
void calibrator_init(calibrator_state& state, const core_config& config);

core_status calibrator_set_param(calibrator_state& state, uint32_t index, float value);

/// Reads a value in effect.
core_status calibrator_get_param(float& value, const calibrator_state& state, uint32_t index);

/// Processes one block. Positions that lack an input or an output are skipped.
void calibrator_process(calibrator_state& state, const band_table& io);

/// Forgets the audio that the delay lines and the centre filter hold.
void calibrator_clear_delay(calibrator_state& state);

}  // namespace qvapo
