#include "Effects/Utility/TestmixEfxMod.h"

#include <algorithm>

#include "DSP/LumoDSP/Utility/PlainMixes.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/UtilityKeys.h"

namespace qvapo {

CTestmixEfxMod::CTestmixEfxMod() : CSettingsEfxMod({.blockSize = 128, .effect = kEffectSpeakerFill}) {
    bindEnable(PKEY_QV_SwapTestmix);
}

HRESULT CTestmixEfxMod::SetFormats(EfxFormat in, EfxFormat out) { return storeLayouts(in, out); }

HRESULT CTestmixEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return proposed.isAc3 ? listEveryLayout(proposed.sampleRate, 32, list)
                          : GetSupportedOutputFormats(proposed, list);
}

HRESULT CTestmixEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return proposed.interleaved ? suggestPerChannel(proposed, list)
                                : listEveryLayout(proposed.sampleRate, 32, list);
}

HRESULT CTestmixEfxMod::reserve() {
    input_ = WorkBuffer(inFormat_, {.frames = frameCount_});
    return S_OK;
}

HRESULT CTestmixEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (frames > input_.capacity())
        return E_FAIL;
    const HRESULT result = pullInto(input_, frames, buffer);
    const SpeakerSet input = input_.descriptor().realChannels();
    const uint32_t delivered = std::min(buffer.frames, frames);

    silence(buffer, outFormat_, frames);
    if (active())
        mix_by_side(buffer.realChannels(), input, delivered);
    else
        copy(buffer, input, delivered);
    return result;
}

void CTestmixEfxMod::copy(const EfxBuffer& output, const SpeakerSet& input, uint32_t frames) const {
    forEachChannel(output, [&](size_t slot, float* samples) {
        const bool isLoneCentre = slot == kFrontCentre && outFormat_.channelCount == 1;
        if (const float* source = !input[slot] && isLoneCentre ? input[kFrontLeft] : input[slot])
            std::copy_n(source, frames, samples);
    });
}

}  // namespace qvapo
