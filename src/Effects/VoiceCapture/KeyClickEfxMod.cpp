#include "Effects/VoiceCapture/KeyClickEfxMod.h"

#include <algorithm>

#include "Module/EffectTypes.h"

namespace qvapo {

CKeyClickNSEfxMod::CKeyClickNSEfxMod()
    : CSettingsEfxMod(
          {.blockSize = kKeyClickBlock, .formats = Formats::PlanarFloat, .effect = kEffectNoiseSuppression}) {
    bindEnable(kKeyClickEnableKey);
    bind(gain_);
}

HRESULT CKeyClickNSEfxMod::reserve() {
    cores_.resize(outFormat_.channelCount);
    return S_OK;
}

void CKeyClickNSEfxMod::configure() {
    for (KeyClickState& core : cores_)
        keyclick_ns_init(core, {.sampleRate = BaseSampleRate(inFormat_.sampleRate)});
}

void CKeyClickNSEfxMod::apply() {
    for (KeyClickState& core : cores_) {
        keyclick_ns_set_param(core, KEYCLICK_ENABLE, asParam(active()));
        keyclick_ns_set_param(core, KEYCLICK_GAIN, gain_.live());
    }
}

HRESULT CKeyClickNSEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !active())
        return result;

    const ChannelList channels(buffer);
    for (size_t c = 0; c < std::min(channels.size(), cores_.size()); ++c) {
        for (size_t offset = 0; offset + kKeyClickBlock <= frames; offset += kKeyClickBlock)
            keyclick_ns_process(cores_[c], channels[c] + offset, channels[c] + offset);
    }
    return result;
}

}  // namespace qvapo
