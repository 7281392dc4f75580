#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/Common.h"
#include "DSP/Primitives/Biquad.h"

namespace qvapo {

enum surround3d_xfeed_param : uint32_t {
    SURROUND3D_XFEED_ON,        ///< 0 to 1; for the owner to go by
    SURROUND3D_XFEED_GAIN_DB,   ///< -200 to 0
    SURROUND3D_XFEED_DELAY_MS,  ///< 0 to 0.6
    SURROUND3D_XFEED_PARAM_COUNT,
};

/// Lets each ear hear the other's channel, late and faint, as it would from speakers. Processing thread.
struct surround3d_xfeed_state {
    struct path {
        surround3d::Delay<29> delay;
        dsp_biquad_state shelf;
        surround3d::Block samples{};
    };

    surround3d::Params<SURROUND3D_XFEED_PARAM_COUNT> params;
    size_t blockFrames = 0;
    uint32_t sampleRate = 0;
    size_t rampFrames = 0;  ///< whole blocks
    size_t rampFramesLeft = 0;
    dsp_ramp gain;
    dsp_biquad_coefs shelf;
    std::array<path, 2> paths{};
};

/// Starts switched off, at -12 dB and 0.3 ms.
void surround3d_xfeed_init(surround3d_xfeed_state& state, const core_config& format);

/// Takes effect at the next update, with which processing begins.
core_status surround3d_xfeed_set_param(surround3d_xfeed_state& state, uint32_t index, float value);
void surround3d_xfeed_update(surround3d_xfeed_state& state);

/// In place on left and right.
void surround3d_xfeed_process(surround3d_xfeed_state& state, const std::array<float*, 2>& channels);

}  // namespace qvapo
