#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/Common.h"

namespace qvapo {

/// Parameters run from 0 to 1 unless a range is given.
enum surround3d_output_stage_param : uint32_t {
    SURROUND3D_STAGE_BYPASS,         ///< the channels are in the output layout already
    SURROUND3D_STAGE_FRONT_GAIN,     ///< of the centre, wherever in front it is played
    SURROUND3D_STAGE_SURROUND_GAIN,  ///< of the centre in the rearmost speakers
    SURROUND3D_STAGE_OUT_LAYOUT,     ///< 0 to 12
    SURROUND3D_STAGE_PARAM_COUNT,
};

/// Ends 3-D surround, after the leveller: writes the output layout, with the centre folded into the speakers
/// that it has, and silences every other position. Processing thread.
struct surround3d_output_stage {
    surround3d::Params<SURROUND3D_STAGE_PARAM_COUNT> params;
    size_t blockFrames = 0;
    size_t upperBands = 0;
};

/// Starts bypassed, with a front gain of 1.
void surround3d_output_stage_init(surround3d_output_stage& stage, const core_config& format);

/// Takes effect at the next block.
core_status surround3d_output_stage_set_param(surround3d_output_stage& stage, uint32_t index, float value);

/// One block. Positions that lack an output are skipped.
void surround3d_output_stage_process(surround3d_output_stage& stage, const band_table& io);

}  // namespace qvapo
