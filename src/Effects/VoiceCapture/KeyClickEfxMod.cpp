/*
 * Suppresses key clicks with one core for each channel, working in place on the pulled audio.
 * reserve() sizes the list of cores, configure() initialises them, and apply() passes on the
 * switch and the gain; over an empty list these loops do nothing.
 */
#include "Effects/VoiceCapture/KeyClickEfxMod.h"

#include <algorithm>

#include "Module/ChannelCores.h"
#include "Module/EffectTypes.h"

namespace qvapo {

CKeyClickNSEfxMod::CKeyClickNSEfxMod()
    : CSettingsEfxMod(
          {.blockSize = kKeyClickBlock, .formats = Formats::PlanarFloat, .effect = kEffectNoiseSuppression}) {
    bindEnable(kKeyClickEnableKey);
    bind(gain_);
}

HRESULT CKeyClickNSEfxMod::reserve() {
    reserveChannelCores(cores_, outFormat_.channelCount);
    return S_OK;
}

void CKeyClickNSEfxMod::configure() {
    for (KeyClickState& core : cores_)
        keyclick_ns_init(core, {.sampleRate = baseRate()});
}

void CKeyClickNSEfxMod::apply() {
    for (KeyClickState& core : cores_) {
        keyclick_ns_set_param(core, KEYCLICK_ENABLE, asParam(active()));
        keyclick_ns_set_param(core, KEYCLICK_GAIN, gain_.live());
    }
}

void CKeyClickNSEfxMod::clearAudio() { std::ranges::for_each(cores_, keyclick_ns_clear_history); }

HRESULT CKeyClickNSEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    // The pull runs even while the module is off, so that the audio still arrives. If it fails, no
    // core sees the buffer.
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;

    forEachChannelBlock(buffer, cores_, frames, kKeyClickBlock, [](KeyClickState& core, float* samples) {
        keyclick_ns_process(core, samples, samples);
    });
    return result;
}

}  // namespace qvapo
