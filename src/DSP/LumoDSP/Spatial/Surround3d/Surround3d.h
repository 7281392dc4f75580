#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/Upmix.h"
#include "DSP/LumoDSP/Spatial/Surround3d/Virtualizer.h"

namespace qvapo {

/// Parameters run from 0 to 1 unless a range is given.
enum surround3d_param : uint32_t {
    SURROUND3D_ON,      ///< fades in over 1.5 s and out over 0.5 s
    SURROUND3D_BYPASS,  ///< no upmix and no delay: the input is only folded into the output layout
    SURROUND3D_LEVEL,   ///< glides over 1 s
    SURROUND3D_LEVELLER_COUPLING,
    SURROUND3D_IN_LAYOUT,   ///< 1 to 12
    SURROUND3D_OUT_LAYOUT,  ///< 0 (headphones) to 12
    SURROUND3D_PARAM_COUNT,

    // These can only be read.
    SURROUND3D_FRONT_GAIN = SURROUND3D_PARAM_COUNT,  ///< for the output stage, like the next
    SURROUND3D_SURROUND_GAIN,
    SURROUND3D_SETTLED,  ///< 0 while a fade runs

    // These can only be set: each plus the index of one of that engine's parameters.
    SURROUND3D_UPMIX_PARAMS = 20,
    SURROUND3D_VIRT_PARAMS = 40,
};

inline constexpr float kSurround3dDefaultLevel = 0.6666666f;

struct surround3d_config {
    surround3d_mode mode = SURROUND3D_MODE_LONG;
};

/// 3-D surround: the upmix followed by the virtualizer, both driven by one effect level. Its result keeps a
/// separate centre whatever the layout, for the leveller and then the output stage. Processing thread.
///
/// Too large for the stack, and not to be moved once configured.
struct surround3d_state {
    struct level_fade {
        dsp_ramp ramp;  ///< takes one step a period
        uint32_t stepsLeft = 0;
    };

    surround3d::Params<SURROUND3D_PARAM_COUNT> params;
    surround3d_upmix_state upmix;
    surround3d_virt_state virtualizer;

    core_config format;
    surround3d_mode mode = SURROUND3D_MODE_LONG;
    uint32_t blocksToUpdate = 0;

    float level = 0.0f;  ///< as the engines take it, once any fade has ended
    level_fade fade;
    float coupling = 0.0f;
    bool couplingChanged = false;

    std::array<surround3d::Block, 3> wideChannels{};  ///< those beyond the caller's eight
};

/// Starts from silence, bypassed and at the default level; the switch and the leveller coupling keep their
/// values. The rate is at most 48000 Hz, and surround3d_mode lists the block lengths. The first call of the
/// process designs the filters, so it must not come from the processing thread; no other allocates.
void surround3d_configure(surround3d_state& state, const core_config& format,
                          const surround3d_config& config);

/// Takes effect when the next period starts.
core_status surround3d_set_param(surround3d_state& state, uint32_t index, float value);
core_status surround3d_get_param(float& value, const surround3d_state& state, uint32_t index);

/// One block, in place. All eight positions must have memory, in each upper band too, and those that the
/// input layout lacks must be silent.
void surround3d_process(surround3d_state& state, const band_table& io);

}  // namespace qvapo
