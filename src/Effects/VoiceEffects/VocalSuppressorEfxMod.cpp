/*
 * Feeds the front pair to a vocal suppressor core. The base class drives the blocks, while this
 * class passes the switch and the parameters to the core in apply() and decides for each block
 * whether there is a pair to work on.
 */
#include "Effects/VoiceEffects/VocalSuppressorEfxMod.h"

#include <algorithm>

#include "Module/Keys/VoiceEffectsKeys.h"

namespace qvapo {

// Windows has no type for this effect; control software looks for it under noise suppression.
CVocalSuppressorEfxMod::CVocalSuppressorEfxMod()
    : CCoreEfxMod({.blockSize = kVocalSuppressorBlock,
                   .formats = Formats::PlanarFloat,
                   .effect = kEffectNoiseSuppression}),
      parameters_(
          makeSettingsAfterSwitch(PKEY_QV_VocalSuppressor, VOCAL_MID_GAIN_DB, kVocalSuppressorDefaults)) {
    bindSpeakerMode();
    bindEnable(kVocalSuppressorEnableKey);
    bind(parameters_);
}

HRESULT CVocalSuppressorEfxMod::reserve() {
    ClearHistory();
    return S_OK;
}

void CVocalSuppressorEfxMod::apply() {
    vocal_suppressor_set_param(core_, VOCAL_ENABLE, asParam(active()));
    // The property id serves directly as the core's parameter number, so the two numberings must
    // stay equal.
    for (const Setting<float>& parameter : parameters_)
        vocal_suppressor_set_param(core_, parameter.key().pid, parameter.live());
}

void CVocalSuppressorEfxMod::processBlock(const band_table& io) {
    const float* left = io.in[kFrontLeft];
    const float* right = io.in[kFrontRight];
    // Compares addresses, not samples: one plane in both slots is a single channel, with no sides
    // to tell a centre from.
    if (left && right && left != right)
        vocal_suppressor_process(core_, io);
}

}  // namespace qvapo
