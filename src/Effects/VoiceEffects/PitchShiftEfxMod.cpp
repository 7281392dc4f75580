#include "Effects/VoiceEffects/PitchShiftEfxMod.h"

#include <algorithm>

#include "Module/VoiceModuleKeyList.h"

namespace qvapo {
namespace {

constexpr uint32_t kMostChannels = 2;

VoiceChecks usableValues() {
    static_assert(kVoiceParameters.size() == kVoiceParamCount);
    VoiceChecks checks;
    std::ranges::transform(kVoiceParamInfo, checks.begin(), &VoiceParamInfo::isUsable);
    return checks;
}

}  // namespace

CPitchShiftEfxMod::CPitchShiftEfxMod()
    : CSettingsEfxMod({.effect = kEffectVoiceMorph}), voice_(makeVoiceSettings(usableValues())) {
    bindEnable(kVoiceEnableKey);
    bind(voice_);
    VoiceModuleKeyList::GetInstance().Add(kVoiceEnableKey);
}

HRESULT CPitchShiftEfxMod::initialize() {
    std::ranges::for_each(graphs_, &CVoiceModHandle::Create);
    return S_OK;
}

HRESULT CPitchShiftEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    if (proposed.isAc3)
        return E_FAIL;
    if (!proposed.interleaved && proposed.channelCount >= 1 && proposed.channelCount <= kMostChannels &&
        proposed.channelMask != 0)
        return CSettingsEfxMod::offerFormats(proposed, list);
    proposed.channelCount = std::min(proposed.channelCount, kMostChannels);
    return suggestPerChannel(proposed, list);
}

HRESULT CPitchShiftEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    if (FAILED(CSettingsEfxMod::SetFormats(in, out)))
        return E_FAIL;
    const uint32_t mask = out.maskOrDefault();
    for (size_t slot = 0; slot < graphs_.size(); ++slot) {
        if (hasSpeaker(mask, slot)) {
            const auto rate = static_cast<int32_t>(out.sampleRate);
            blockSize_ = graphs_[slot].Init(rate, 1, CVoiceModHandle::kFloatSamples) / sizeof(float);
        } else {
            graphs_[slot].ReleaseGraph();
        }
    }
    apply();  // a new graph starts with the neutral voice
    return S_OK;
}

void CPitchShiftEfxMod::apply() {
    for (CVoiceModHandle& graph : graphs_) {
        for (uint32_t param = 0; param < voice_.size(); ++param)
            graph.SetParam(param, voice_[param].live());
    }
}

// What the graphs have tracked of the voice stays.
void CPitchShiftEfxMod::clearAudio() { std::ranges::for_each(graphs_, &CVoiceModHandle::ClearAudio); }

HRESULT CPitchShiftEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (pull(frames, buffer) != S_OK)
        return E_FAIL;
    if (!isProcessing())
        return S_OK;
    forEachChannel(buffer, [&](size_t slot, float* samples) {
        for (uint32_t done = 0; done + blockSize_ <= frames; done += blockSize_)
            graphs_[slot].Process(samples + done, samples + done);
    });
    return S_OK;
}

}  // namespace qvapo
