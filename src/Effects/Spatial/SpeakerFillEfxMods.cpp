/*
 * Mixes between speaker layouts in two steps: speakers are passed and folded whether the effect is
 * on or off, and the missing ones are filled only while it is on. One variant takes its gains from
 * a level setting, the other uses unity. Until SetMode has been given a nonzero value, a property
 * change is not handed to the base class, and the caller learns only whether a switch is under
 * way.
 */
#include "Effects/Spatial/SpeakerFillEfxMods.h"

#include "DSP/LumoDSP/Spatial/SpeakerMatrix.h"
#include "Module/EffectTypes.h"

namespace qvapo {

CSpeakerFillEfxMod::CSpeakerFillEfxMod() : CLayoutMixEfxMod(kEffectSpeakerFill) {
    bindEnable(PKEY_QV_StereoSurround_1.at<bool>(0));
}

HRESULT CSpeakerFillEfxMod::OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) {
    if (followChanges_ != 0)
        return CLayoutMixEfxMod::OnPropertyChanged(key, value, stateChanged);
    *stateChanged = isSwitching();
    return S_OK;
}

void CStereoSurround3EfxMod::mix(const LayoutBlock& block) {
    const SpeakerFill fill = SpeakerFill::forLevel(levelPercent_.live());
    // The front gain belongs to the fill, so while the effect is off the speakers pass at 1.
    passAndFoldSpeakers(block, active() ? fill.front : 1.0f);
    if (active())
        fillSpeakers(block, fill);
}

HRESULT CStereoSurround2EfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return listRange(proposed, 32, list);
}

HRESULT CStereoSurround2EfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return listRange(proposed, 0, list);
}

HRESULT CStereoSurround2EfxMod::listRange(const EfxFormat& proposed, uint16_t bitsPerSample,
                                          FormatList& list) {
    if (proposed.interleaved && !proposed.isAc3)
        return suggestPerChannel(proposed, list);
    return listEveryLayout(proposed.sampleRate, bitsPerSample, list);
}

void CStereoSurround2EfxMod::mix(const LayoutBlock& block) {
    passAndFoldSpeakers(block, 1.0f);
    if (active())
        fillSpeakers(block, SpeakerFill::unity());
}

}  // namespace qvapo
