/*
 * Runs the surround core, the leveller and the output stage in turn on private copies of the
 * channels, and only the stage writes to the caller's outputs. The core's two centre gains reach
 * the stage within the same block, whereas the leveller's strength factor goes back to the core
 * after it has run. The controls depend on the configured input layout and a fresh start resets
 * the stage to bypass, so configure comes first and setControls after it.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Engine.h"

#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

// Fills the private buffers, then returns their pointers so that the caller can use them as the
// stage's input.
const ChannelSet& load(const ChannelSet& channels, const ChannelSet& input) {
    for (size_t position = 0; position < kChannelPositions; ++position)
        dsp_buffer_copy_or_clear(channels[position], input[position], Surround3dEngine::kBlockFrames);
    return channels;
}

}  // namespace

Surround3dEngine::Surround3dEngine(uint32_t upperBands) {
    // Input and output are the same buffers, so the core and the leveller work in place. These
    // pointers lead into the object itself, which is why it cannot be copied. The band count must
    // not exceed kUpperBands.
    work_.in = work_.out = pointersTo(baseBand_);
    for (size_t band = 0; band < upperBands; ++band)
        work_.inBand[band] = work_.outBand[band] = pointersTo(upperBands_[band]);
}

void Surround3dEngine::configure(const core_config& format, float referenceDb) {
    // Returning early keeps the filters, delays and gains of the cores running when the layouts
    // stay the same.
    if (configured_ && format_.inLayout == format.inLayout && format_.outLayout == format.outLayout)
        return;
    configured_ = true;
    format_ = format;
    surround3d_configure(core_, format, {});
    volume_leveller_init(leveller_, format, {.referenceDb = referenceDb});
    surround3d_output_stage_init(stage_, format);
}

void Surround3dEngine::setControls(const Controls& controls) {
    // The plain fold cannot tell a back centre from a side speaker, so only the upmix can place one.
    const bool bypass = !controls.surroundOn && !controls.centreEmphasisOn &&
                        !surround3d::hasBackCentre(surround3d::layoutOf(core_.format.inLayout));
    surround3d_set_param(core_, SURROUND3D_ON, asParam(controls.surroundOn));
    surround3d_set_param(core_, SURROUND3D_BYPASS, asParam(bypass));
    surround3d_set_param(core_, SURROUND3D_LEVEL, controls.level);

    volume_leveller_set_param(leveller_, LEVELLER_ENABLE, asParam(controls.levellingOn));
    volume_leveller_set_param(leveller_, LEVELLER_STRENGTH, controls.levellingStrength);
    volume_leveller_set_param(leveller_, LEVELLER_VARIANT, controls.levellingVariant);
    volume_leveller_set_param(leveller_, LEVELLER_CENTRE_ENABLE, asParam(controls.centreEmphasisOn));
    volume_leveller_set_param(leveller_, LEVELLER_CENTRE_AMOUNT, controls.centreEmphasis);

    // The stage must get the same decision as the core: in bypass it expects channels already in
    // the output layout and folds no centre.
    surround3d_output_stage_set_param(stage_, SURROUND3D_STAGE_BYPASS, asParam(bypass));
}

void Surround3dEngine::process(const band_table& io) {
    // Pairs the caller's outputs with the private buffers as inputs, for the output stage alone.
    band_table result = io;
    result.in = load(work_.in, io.in);
    for (size_t band = 0; band < kUpperBands; ++band)
        result.inBand[band] = load(work_.inBand[band], io.inBand[band]);

    float value = 0.0f;
    surround3d_process(core_, work_);
    surround3d_get_param(value, core_, SURROUND3D_FRONT_GAIN);
    surround3d_output_stage_set_param(stage_, SURROUND3D_STAGE_FRONT_GAIN, value);
    surround3d_get_param(value, core_, SURROUND3D_SURROUND_GAIN);
    surround3d_output_stage_set_param(stage_, SURROUND3D_STAGE_SURROUND_GAIN, value);

    volume_leveller_process(leveller_, work_);
    volume_leveller_get_param(value, leveller_, LEVELLER_STRENGTH_FACTOR);
    surround3d_set_param(core_, SURROUND3D_LEVELLER_COUPLING, value);

    surround3d_output_stage_process(stage_, result);
}

}  // namespace qvapo
