/*
 * Runs one mono leveller core for each channel, so that every channel has a state of its own.
 * reserve sizes cores_ by the output's channel count, configure initialises the cores with the
 * mode and format, and apply sends them the settings. processBlock then pairs channels and cores
 * by index.
 */
#include "Effects/EqDynamics/OrimDunorEfxMod.h"

#include <algorithm>

#include "Module/ChannelCores.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {

COrimDunorEfxMod::COrimDunorEfxMod(volume_leveller_mode mode)
    : CLookAheadEfxMod(
          {.blockSize = 128, .formats = Formats::PlanarFloat, .effect = kEffectDynamicRangeCompression}),
      strength_(PKEY_QV_Tavon3D_9, kLevellerDefaultStrength),
      variant_(PKEY_QV_Tavon3D_1, kLevellerVariantPlain),
      offsetA_(PKEY_QV_Tavon3D_2, 4.0f),
      offsetB_(PKEY_QV_Tavon3D_3, -9.0f) {
    SetLevellerMode(mode);
    bindEnable(PKEY_QV_Tavon3D_7);
    bind(strength_, variant_, offsetA_, offsetB_);
}

void COrimDunorEfxMod::SetLevellerMode(volume_leveller_mode mode) {
    // Any value other than firm is stored as gentle, so configure never hands the cores a mode
    // outside these two.
    mode_ = mode == LEVELLER_MODE_FIRM ? mode : LEVELLER_MODE_GENTLE;
}

HRESULT COrimDunorEfxMod::reserve() {
    reserveChannelCores(cores_, outFormat_.channelCount);
    return S_OK;
}

void COrimDunorEfxMod::configure() {
    // One channel in and out, whatever the stream's layout, because a core sees nothing but its
    // own channel.
    const core_config format{.inLayout = DSP_LAYOUT_ONE_CHANNEL,
                             .outLayout = DSP_LAYOUT_ONE_CHANNEL,
                             .sampleRate = inFormat_.sampleRate,
                             .blockFrames = blockSize_};
    for (volume_leveller_state& core : cores_)
        volume_leveller_init(core, format, {.mode = mode_});
}

void COrimDunorEfxMod::apply() {
    for (volume_leveller_state& core : cores_) {
        volume_leveller_set_param(core, LEVELLER_ENABLE, asParam(active()));
        volume_leveller_set_param(core, LEVELLER_STRENGTH, strength_.live());
        volume_leveller_set_param(core, LEVELLER_VARIANT, variant_.live());
    }
}

void COrimDunorEfxMod::processBlock(std::span<float* const> channels) {
    band_table io;
    // The smaller count bounds both arrays: a channel without a core passes unchanged, and a core
    // without a channel is left alone.
    for (size_t c = 0; c < std::min(channels.size(), cores_.size()); ++c) {
        // Input and output are the same pointer, so the core overwrites the channel it reads.
        io.in[0] = io.out[0] = channels[c];
        volume_leveller_process(cores_[c], io);
    }
}

void COrimDunorEfxMod::clearAudio() {
    for (volume_leveller_state& core : cores_)
        volume_leveller_clear_audio(core);
}

}  // namespace qvapo
