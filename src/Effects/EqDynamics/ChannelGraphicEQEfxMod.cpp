#include "Effects/EqDynamics/ChannelGraphicEQEfxMod.h"

namespace qvapo {

CChannelGraphicEQEfxMod::CChannelGraphicEQEfxMod()
    : CEqEfxMod(Formats::Proposed, QVPKEY_ORIM_ChannelGraphicEQ_Enable) {
    bind(preampDb_, gainsDb_);
    watch(PKEY_QV_SharedEnable);
    bindSpeakerMode();
}

void CChannelGraphicEQEfxMod::configure() {
    // Each core has a layout of just its own position, so neither depends on the speaker mode at the lock.
    core_config config = planeRateConfig();
    config.outLayout = DSP_LAYOUT_ONE_CHANNEL;
    restart(cores_[kFrontLeft], config, {.type = EQ_TYPE_GRAPHIC});
    config.outLayout = DSP_LAYOUT_RIGHT;
    restart(cores_[kFrontRight], config, {.type = EQ_TYPE_GRAPHIC});
}

void CChannelGraphicEQEfxMod::apply() {
    for (size_t ear = 0; ear < kEars; ++ear)
        pushGains(cores_[ear], preampDb_.live(), gainsDb_[ear]);
}

void CChannelGraphicEQEfxMod::processBlock(const band_table& io) {
    for (eq_state& core : std::span(cores_).first(outFormat_.channelCount == 1 ? 1 : kEars)) {
        eq_process(core, io);
        eq_flush_denormals(core);
    }
}

void CChannelGraphicEQEfxMod::clearAudio() {
    for (eq_state& core : cores_)
        eq_clear_history(core);
}

}  // namespace qvapo
