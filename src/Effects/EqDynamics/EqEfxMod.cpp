/*
 * Gives the equaliser modules one way to start a core and fill its parameters. restart() comes
 * first, since it wipes the core, and pushGains() then hands over the values.
 */
#include "Effects/EqDynamics/EqEfxMod.h"

namespace qvapo {

CEqEfxMod::CEqEfxMod(Formats formats, const Key<bool>& enableKey)
    : CCoreEfxMod({.blockSize = 128, .formats = formats, .effect = kEffectEqualizer}) {
    bindEnable(enableKey);
}

void CEqEfxMod::restart(eq_state& core, const core_config& config, const eq_config_word& configWord) {
    core = {};
    eq_init(core, config, configWord);
}

void CEqEfxMod::pushGains(eq_state& core, float preampDb, const BandSettings& gainsDb) const {
    eq_set_param(core, EQ_ENABLE, asParam(active()));
    eq_set_param(core, EQ_PREAMP_DB, preampDb);
    pushBands(core, EQ_GAIN_DB, gainsDb);
}

void CEqEfxMod::pushBands(eq_state& core, eq_param param, const BandSettings& values) {
    // `param` names the first band and the others follow it: EQ_GAIN_DB + 3 is the gain of band 3.
    for (uint32_t band = 0; band < kEqBands; ++band)
        eq_set_param(core, param + band, values[band].live());
}

void CEqEfxMod::onSpeakerModeChange(uint32_t previous, uint32_t mode) {
    if (involvesHeadphones(previous, mode))
        reloadSettings();
}

}  // namespace qvapo
