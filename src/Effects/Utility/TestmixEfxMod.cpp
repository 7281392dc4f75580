#include "Effects/Utility/TestmixEfxMod.h"

#include <algorithm>

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "Effects/Utility/Mixers.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/UtilityKeys.h"

namespace qvapo {
namespace {

std::span<const SpeakerSlot> sourcesOf(size_t slot) {
    static constexpr SpeakerSlot kLeft[] = {kFrontLeft, kSideLeft, kFrontLeftOfCentre, kBackLeft};
    static constexpr SpeakerSlot kRight[] = {kFrontRight, kSideRight, kFrontRightOfCentre, kBackRight};
    static constexpr SpeakerSlot kCentre[] = {kFrontLeft, kFrontRight, kFrontCentre, kBackCentre};
    static constexpr SpeakerSlot kBass[] = {kLowFrequency};
    if (speakerBit(slot) & kLeftSpeakers)
        return kLeft;
    if (speakerBit(slot) & kRightSpeakers)
        return kRight;
    if (slot == kLowFrequency)
        return kBass;
    return kCentre;
}

void addSums(const EfxBuffer& output, const SpeakerSet& input, uint32_t frames) {
    forEachChannel(output, [&](size_t slot, float* samples) {
        for (const SpeakerSlot source : sourcesOf(slot)) {
            if (input[source])
                g_pHspSystem->Mix(samples, input[source], frames);
        }
    });
}

HRESULT listEveryLayout(uint32_t sampleRate, FormatList& list) {
    list = {.formats = {planarFloat(sampleRate, 1, kMaskMono), planarFloat(sampleRate, 8, 0)},
            .isRange = true};
    return S_OK;
}

}  // namespace

CTestmixEfxMod::CTestmixEfxMod()
    : CSettingsEfxMod({.blockSize = kMixBlockSize, .effect = kEffectSpeakerFill}) {
    bindEnable(PKEY_QV_SwapTestmix);
}

HRESULT CTestmixEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    return canMix(in, out) ? storeFormats(in, out) : E_FAIL;
}

HRESULT CTestmixEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return proposed.isAc3 ? listEveryLayout(proposed.sampleRate, list)
                          : GetSupportedOutputFormats(proposed, list);
}

HRESULT CTestmixEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return proposed.interleaved ? suggestPerChannel(proposed, list)
                                : listEveryLayout(proposed.sampleRate, list);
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
        addSums(buffer, input, delivered);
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
