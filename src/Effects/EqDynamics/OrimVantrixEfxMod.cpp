/*
 * Drives a dynamic restoration core that reserve resets, configure initialises and apply supplies
 * with settings.
 */
#include "Effects/EqDynamics/OrimVantrixEfxMod.h"

#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {

COrimVantrixEfxMod::COrimVantrixEfxMod()
    : CCoreEfxMod({.blockSize = 128, .formats = Formats::Proposed, .effect = kEffectEqualizer}),
      strength_(QVPKEY_ORIM_Vantrix_Strength, kDynRestoreDefaultStrength),
      levelDb_(QVPKEY_ORIM_Vantrix_Level, 0.0f) {
    bindSpeakerMode();
    bindEnable(QVPKEY_ORIM_Vantrix_Enable);
    bind(strength_, levelDb_);
}

HRESULT COrimVantrixEfxMod::reserve() {
    core_ = {};
    return S_OK;
}

void COrimVantrixEfxMod::apply() {
    dyn_restore_set_param(core_, DYN_RESTORE_ENABLE, asParam(active()));
    dyn_restore_set_param(core_, DYN_RESTORE_STRENGTH, strength_.live());
    dyn_restore_set_param(core_, DYN_RESTORE_LEVEL_DB, levelDb_.live());
}

bool COrimVantrixEfxMod::isProcessing() const {
    // Switched off with a level of -3 dB, the core must still run to lower the output. Switched
    // off at 0 dB or above, it is idle and processing is skipped.
    const bool idle = !active() && levelDb_.live() >= 0.0f;
    return mayProcessSpeakers() && !idle;
}

}  // namespace qvapo
