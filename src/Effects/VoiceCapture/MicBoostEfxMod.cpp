/*
 * Scales the boosted channels in place by one gain, with a linear ramp over the call in which the
 * switch changes. A speaker mask decides which channels those are, and apply() has it worked out
 * again when a setting that narrows it changes.
 */
#include "Effects/VoiceCapture/MicBoostEfxMod.h"

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"
#include "Module/PlayedSpeakers.h"

namespace qvapo {
namespace {

constexpr GUID kEffectMicBoost = makeGuid("{28F34532-8377-49EF-B6D4-224E6D2DE252}");
constexpr int32_t kMutedHundredthsDb = -10000;

}  // namespace

CMicBoostEfxMod::CMicBoostEfxMod()
    : CSettingsEfxMod({.formats = Formats::PlanarFloatOrSuggest, .effect = kEffectMicBoost}) {
    bindEnable(kMicBoostEnableKey);
    bind(hundredthsDb_, frontPairOnly_, physicalMask_);
}

HRESULT CMicBoostEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    // Kept from the formats as given, because the stored ones are already narrowed and a mask
    // rebuilt from them could not widen again.
    streamMask_ = CopyFormatFillMask(out, in).channelMask;
    return SetFormatPair(in, out);
}

HRESULT CMicBoostEfxMod::SetFormatPair(EfxFormat in, EfxFormat out) {
    const uint32_t mask = sharedSpeakers(streamMask_, physicalMask_.live(), frontPairOnly_.live());
    return CSettingsEfxMod::SetFormats(in.withSpeakers(mask), out.withSpeakers(mask));
}

void CMicBoostEfxMod::SetBoostGain(int32_t hundredthsDb) {
    // 2000 hundredths of a decibel are 20 dB, a factor of 10. At -10000 and below the factor is
    // exactly 0.
    gain_ = hundredthsDb > kMutedHundredthsDb ? dsp_millibels_to_linear(hundredthsDb) : 0;
}

void CMicBoostEfxMod::apply() {
    SetBoostGain(hundredthsDb_.live());
    if (frontPairOnly_.changed() || physicalMask_.changed())
        SetFormatPair(inFormat_, outFormat_);
}

HRESULT CMicBoostEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (pull(frames, buffer) != S_OK)
        return E_FAIL;
    // Avoids the division by zero frames below, and leaves boosting_ alone so that a pending ramp
    // waits for a call with samples.
    if (frames == 0)
        return S_OK;

    const float from = boosting_ ? gain_ : 1.0f;
    const float to = active() ? gain_ : 1.0f;
    for (float* samples : ChannelList(buffer, outFormat_.channelMask)) {
        if (from != to)
            g_pHspSystem->ScaleRampInPlace(samples, frames, from, (to - from) / static_cast<float>(frames));
        else if (active())
            g_pHspSystem->ScaleInPlace(samples, frames, gain_);
    }
    boosting_ = active();
    return S_OK;
}

}  // namespace qvapo
