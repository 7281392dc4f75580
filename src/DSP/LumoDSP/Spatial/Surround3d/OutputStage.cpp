/*
 * Writes the channels of the output layout and silences the other positions. In bypass it copies
 * them as they are; otherwise it mixes the centre into them with gains chosen by layout.
 * Parameters are taken over at the start of each block. The upper bands get no centre: outside
 * bypass, only front left and right pass there.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/OutputStage.h"

namespace qvapo {
namespace {

using namespace surround3d;

// In the order of the parameter enum, by whose values it is indexed.
constexpr std::array kRanges{kUnitRange, kUnitRange, kUnitRange, kOutputLayoutRange};

/// How much of the centre each position gets.
using CentreGains = std::array<float, kChannelPositions>;

CentreGains centreGains(uint32_t layoutId, float front, float rear) {
    CentreGains gains{};
    // Relies on the right channel of a pair directly following the left one in Position.
    const auto toPair = [&](Position left, float gain) { gains[left] = gains[left + 1] = gain; };
    gains[kFC] = front;
    switch (layoutId) {
        case DSP_LAYOUT_3_0:
        // With a real centre and nothing behind, the centre plays in full, whatever the two gains.
        case DSP_LAYOUT_3_1: gains[kFC] = 1.0f; break;
        case DSP_LAYOUT_QUAD:
        // Without a centre speaker the front share goes to the front pair, then the fall-through
        // adds the rear share. With gains of 1 and 0.5, each front speaker gets kHalfPower and
        // each back speaker half of that.
        case DSP_LAYOUT_4_1: toPair(kFL, front * kHalfPower); [[fallthrough]];
        case DSP_LAYOUT_5_0:
        case DSP_LAYOUT_5_1: toPair(kBL, rear * kHalfPower); break;
        case DSP_LAYOUT_6_0:
        case DSP_LAYOUT_6_1:
        // One speaker instead of two, so the rear gain is not reduced by kHalfPower.
        case DSP_LAYOUT_SURROUND: gains[kBC] = rear; break;
        case DSP_LAYOUT_7_0:
        case DSP_LAYOUT_7_1: toPair(kSL, rear * kHalfPower); break;
        default:
            gains[kFC] = 0.0f;
            toPair(kFL, kMinus3Db);
            break;
    }
    return gains;
}

void copyOrClear(const ChannelSet& out, const ChannelSet& in, uint32_t mask, size_t n) {
    dsp_copy_masked_channels(out.data(), in.data(), mask, out.size(), n);
    dsp_clear_masked_channels(out.data(), ~mask, out.size(), n);
}

void foldCentre(const band_table& io, const CentreGains& gains, uint32_t mask, size_t n) {
    for (size_t position = 0; position < kChannelPositions; ++position) {
        if (position != kFC && (mask & bit(position)))
            mix(io.out[position], {{io.in[position]}, {io.in[kFC], gains[position]}}, n);
    }
    // Comes after the loop, which still reads the centre input, so that input and output may be
    // the same buffer. For a layout without a centre, the clearing below silences it again.
    mix(io.out[kFC], {{io.in[kFC], gains[kFC]}}, n);
    dsp_clear_masked_channels(io.out.data(), ~mask, io.out.size(), n);
}

}  // namespace

void surround3d_output_stage_init(surround3d_output_stage& stage, const core_config& format) {
    stage.blockFrames = format.blockFrames;
    // Keeps the band loop of the processing within the band table.
    stage.upperBands = std::min<size_t>(format.upperBands, kUpperBands);
    stage.params.pending[SURROUND3D_STAGE_BYPASS] = 1.0f;
    stage.params.pending[SURROUND3D_STAGE_FRONT_GAIN] = 1.0f;
    stage.params.pending[SURROUND3D_STAGE_OUT_LAYOUT] = static_cast<float>(format.outLayout);
    stage.params.takeAll();
}

core_status surround3d_output_stage_set_param(surround3d_output_stage& stage, uint32_t index, float value) {
    return stage.params.set(index, value, kRanges);
}

void surround3d_output_stage_process(surround3d_output_stage& stage, const band_table& io) {
    stage.params.takeAll();
    const size_t n = stage.blockFrames;
    const uint32_t layoutId = stage.params.layoutId(SURROUND3D_STAGE_OUT_LAYOUT);
    // The LFE bit is added for every layout, so that channel passes even where the layout has
    // none; its centre gain stays 0.
    const uint32_t mask = layoutOf(layoutId).slotMask | bit(kLFE);
    const bool bypass = stage.params.isOn(SURROUND3D_STAGE_BYPASS);

    if (bypass) {
        copyOrClear(io.out, io.in, mask, n);
    } else {
        const CentreGains gains = centreGains(layoutId, stage.params[SURROUND3D_STAGE_FRONT_GAIN],
                                              stage.params[SURROUND3D_STAGE_SURROUND_GAIN]);
        foldCentre(io, gains, mask, n);
    }
    for (size_t band = 0; band < stage.upperBands; ++band)
        copyOrClear(io.outBand[band], io.inBand[band], bypass ? mask : bit(kFL) | bit(kFR), n);
}

}  // namespace qvapo
