#pragma once

#include <array>
#include <span>

#include "DSP/LumoDSP/VoiceCapture/VoiceFraming.h"
#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/SplitSpectrum.h"

namespace qvapo {

using AecSpectrum = SplitSpectrum<kMaxVoiceHop>;

enum aec_postfilter_param : uint32_t {
    AEC_PF_ENABLE,
    AEC_PF_FALL,              ///< one-pole coefficient of a falling gain, per frame
    AEC_PF_DOUBLE_TALK_RISE,  ///< that of a rising one while both ends talk
    AEC_PF_FLOOR_DB,          ///< the attenuation of a bin that holds only echo
    AEC_PF_THRESHOLD_DB,      ///< how far a bin must exceed the echo estimate to pass
    AEC_PF_LOW_OFFSET_DB,     ///< fixed layout: added to the threshold below 1000 Hz,
    AEC_PF_HIGH_OFFSET_DB,    ///< from 2400 to 4000 Hz
    AEC_PF_TOP_OFFSET_DB,     ///< and above
    AEC_PF_ADAPTIVE,          ///< 0: four bands with fixed thresholds; else twelve that learn theirs
    AEC_PF_DOUBLE_TALK,       ///< 1 while both ends talk
    AEC_PF_PARAM_COUNT
};

inline constexpr size_t kPostFilterFixedBands = 4;
inline constexpr size_t kPostFilterAdaptiveBands = 12;

/// Band b is bins edges[b] to edges[b + 1] - 1; the first starts at bin 1.
struct PostFilterLayout {
    size_t count = 0;
    std::array<uint32_t, kPostFilterAdaptiveBands + 1> edges{};
};

/// Removes the echo that the linear filter leaves in one channel: a bin passes only while it clearly
/// exceeds the echo estimate. Also removes DC and the Nyquist bin.
///
/// One thread at a time. Allocates nothing.
struct AecPostFilterState {
    std::array<float, AEC_PF_PARAM_COUNT> live{};
    std::array<float, AEC_PF_PARAM_COUNT> pending{};
    size_t bins = 0;
    float floorGain = 0;

    PostFilterLayout fixedLayout;
    std::array<float, kPostFilterFixedBands> fixedThresholds{};  ///< power ratios
    PostFilterLayout adaptiveLayout;
    /// The amplitude of the residual over that of the echo estimate, while only the far end talks.
    std::array<float, kPostFilterAdaptiveBands> bandGains{};
    std::array<float, kMaxVoiceHop> binGains{};

    std::array<float, kMaxVoiceHop + 1> echoPower{};
    std::array<float, kMaxVoiceHop + 1> outputPower{};
};

/// Of `config` only the sample rate matters. The layout and the double-talk value stay as they were set.
void aec_postfilter_init(AecPostFilterState& state, const core_config& config, uint32_t fftSize);

/// Takes effect with the next frame.
core_status aec_postfilter_set_param(AecPostFilterState& state, uint32_t index, float value);

/// Takes the pending parameters over now.
void aec_postfilter_update(AecPostFilterState& state);

/// Forgets what the bands have learnt.
void aec_postfilter_reset(AecPostFilterState& state);

/// Filters one frame of the canceller's output in place, if the switch is on.
void aec_postfilter_process(AecPostFilterState& state, float* re, float* im, const AecSpectrum& echo);

}  // namespace qvapo
