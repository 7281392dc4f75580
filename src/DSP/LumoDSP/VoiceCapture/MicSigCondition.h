#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/VoiceCapture/Butterworth4.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

enum mic_sig_condition_param : uint32_t {
    MIC_HIGH_PASS_1_HZ,  ///< 0 to 100; 0 is none
    MIC_HIGH_PASS_2_HZ,  ///< 0 to 1000; 0 is none
    MIC_LOW_PASS_HZ,     ///< 1000 to 8000; 7500 and above is none
    MIC_LEFT_GAIN_DB,    ///< -5 to 5
    MIC_RIGHT_GAIN_DB,   ///< -5 to 5, though a calibration may go beyond
    MIC_CALIBRATE,       ///< above 0 is a request, which the calibration consumes
    MIC_PARAM_COUNT
};

inline constexpr std::array<float, MIC_PARAM_COUNT> kMicConditionDefaults{65, 0, 8000, 0, 0, 0};

/// Band-limits the two front microphones and gives each its gain. On request it compares their levels
/// over three blocks of sound and sets the right gain so that they match, unless one of them is dead.
///
/// One thread at a time. Allocates nothing.
struct MicSigConditionState {
    struct Channel {
        Butterworth4 highPass1, highPass2, lowPass;
        float gain = 1;
    };

    std::array<float, MIC_PARAM_COUNT> live{};
    std::array<float, MIC_PARAM_COUNT> pending{};
    uint32_t sampleRate = 0;
    uint32_t blockFrames = 0;
    std::array<Channel, 2> channels{};

    uint32_t calibrationBlocks = 0;  ///< done since the request; the first only aligns the gains
    float ratioSum = 0;
};

/// Starts afresh with the default parameters.
void mic_sig_condition_init(MicSigConditionState& state, const core_config& config);

/// Silences the filters' histories; the gains, and a calibration under way, stay.
void mic_sig_condition_clear_history(MicSigConditionState& state);

/// Takes effect with the next block.
core_status mic_sig_condition_set_param(MicSigConditionState& state, uint32_t index, float value);

/// Takes the pending parameters over now, and redesigns what they change.
void mic_sig_condition_design(MicSigConditionState& state);

/// One block of positions 0 and 1. The second may be absent, or the same buffer as the first.
void mic_sig_condition_process(MicSigConditionState& state, const band_table& io);

}  // namespace qvapo
