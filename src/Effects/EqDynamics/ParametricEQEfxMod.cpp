/*
 * Sets up a parametric equaliser core for one or two channels and sends it the preamp, gains,
 * centres and widths.
 */
#include "Effects/EqDynamics/ParametricEQEfxMod.h"

namespace qvapo {

CParametricEQEfxMod::CParametricEQEfxMod()
    : CEqEfxMod(Formats::PlanarFloat, QVPKEY_ORIM_ParametricEQ_Enable) {
    bind(preampDb_, gainsDb_, centresHz_, widthsHz_);
}

void CParametricEQEfxMod::configure() {
    constexpr uint32_t kWorkingBands = 8;
    core_config config = planeRateConfig();
    // Only a mono output gets the mono layout; one of six channels gets stereo, which confines the
    // equaliser to the front pair.
    config.inLayout = config.outLayout =
        outFormat_.channelCount == 1 ? kSpeakerConfigMono : kSpeakerConfigStereo;
    restart(core_, config, {.type = EQ_TYPE_PARAMETRIC, .bands = kWorkingBands});
}

void CParametricEQEfxMod::apply() {
    pushGains(core_, preampDb_.live(), gainsDb_);
    pushBands(core_, EQ_CENTRE_HZ, centresHz_);
    pushBands(core_, EQ_WIDTH_HZ, widthsHz_);
}

}  // namespace qvapo
