#include "Effects/VoiceCapture/DcOffsetRemovalEfxMod.h"

#include "Module/EffectTypes.h"
#include "Module/Keys/VoiceCaptureKeys.h"

namespace qvapo {

CDCOffsetRemovalEfxMod::CDCOffsetRemovalEfxMod()
    : CSettingsEfxMod({.formats = Formats::PlanarFloat, .effect = kEffectConstantToneRemoval}) {
    bindEnable(PKEY_QV_DCOffsetRemoval_1);
}

HRESULT CDCOffsetRemovalEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (pull(frames, buffer) != S_OK)
        return E_FAIL;
    forEachChannel(buffer, [&](size_t slot, float* samples) {
        if (active())
            filter_.process(histories_[slot], samples, frames);
        else
            histories_[slot].track(samples, frames);
    });
    return S_OK;
}

}  // namespace qvapo
