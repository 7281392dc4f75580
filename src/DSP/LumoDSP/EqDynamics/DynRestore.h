#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/DynRestoreTuning.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

enum dyn_restore_param : uint32_t {
    DYN_RESTORE_ENABLE,    ///< 0 to 1; at 0 only the level applies
    DYN_RESTORE_STRENGTH,  ///< 0 to 1; 0 is the same as off
    DYN_RESTORE_LEVEL_DB,  ///< -40 to 0
};

inline constexpr float kDynRestoreDefaultStrength = 0.65f;

/// Finds the onsets in one band: moments when its level stands above what it was some cycles ago.
struct dyn_restore_band {
    dsp_biquad_state filter;
    float sum = 0.0f;                ///< of the band's magnitudes in this cycle
    std::array<float, 5> history{};  ///< the levels of the last cycles, oldest at `index`
    uint32_t index = 0;
    float reference = 0.0f;  ///< the peak of the levels that have left the history; held, then decaying
    uint32_t holdCount = 0;
    float boost = 0.0f;  ///< 0 to 0.5
};

/// Gives onsets back the bass and treble that compression took: while the low or the high band of the front
/// channels rises, a shelf on those channels rises with it. All but the LFE also get two fixed shelves.
///
/// It works in sub-blocks of 32 frames, four of which make an analysis cycle, and adds no delay.
struct dyn_restore_state {
    struct parameters {
        float enable = 0.0f;
        float strength = 0.0f;
        float levelDb = 0.0f;

        bool operator==(const parameters&) const = default;
    };
    parameters live;
    parameters pending;  ///< taken over at the next block

    uint32_t sampleRate = 0;
    uint32_t blockFrames = 0;
    dsp_channel_layout layout{};
    dyn_restore_tuning tuning;
    float levelGain = 0.0f;

    dyn_restore_detector_filters detectors;
    dyn_restore_band low;
    dyn_restore_band high;
    float cyclePeak = 0.0f;
    float peakTracker = 0.0f;
    float normalizer = 0.0f;  ///< 1 / peakTracker, which makes the detection independent of the level
    uint32_t phase = 0;       ///< the sub-block within the cycle

    dsp_biquad_coefs frontShelf;
    dsp_biquad_coefs frontShelfTarget;
    dsp_first_order_coefs frontTilt{};
    dsp_first_order_coefs frontTiltTarget{};
    float glideCoef = 0.0f;
    dsp_ramp frontBandGain;  ///< for the upper bands: the front filters' gain at the Nyquist frequency
    uint32_t frontBandGainCount = 0;

    dsp_biquad_coefs surroundEq;
    dsp_biquad_coefs surroundEqTarget;
    dsp_biquad_coefs surroundEqStep;  ///< per sub-block
    dsp_ramp surroundBandGain;
    uint32_t surroundGlideCount = 0;

    /// The fixed shelves at both ends of the spectrum, which the front filters take as their resting gains.
    float rootDcGain = 0.0f;
    float nyquistGain = 0.0f;

    std::array<dsp_biquad_state, kChannelPositions> biquadStates{};
    std::array<dsp_first_order_state, kChannelPositions> tiltStates{};
};

/// Takes the output layout, the rate and the block length (a multiple of 32) from `config`, and returns the
/// strength to its default. Histories are kept, so that a running stream can change its layout.
void dyn_restore_init(dyn_restore_state& state, const core_config& config);

/// Sets the filters' histories, and those of the detectors' band filters, to silence. What the detection
/// has learned of the levels, and the shelves' state, are kept.
void dyn_restore_clear_history(dyn_restore_state& state);

core_status dyn_restore_set_param(dyn_restore_state& state, uint32_t index, float value);

/// Processes one block. Positions that lack an input or an output are skipped.
void dyn_restore_process(dyn_restore_state& state, const band_table& io);

/// The fourth root in five straight pieces, which meet it at 0.1, 1.9, 20 and 131.
float dyn_restore_fourth_root(float x);

}  // namespace qvapo
