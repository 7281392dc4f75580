/*
 * Runs one mono voice core per channel, in place, on the audio pulled from upstream. reserve()
 * makes the cores, restartCores() sets them up for the base rate, and apply() restarts them when
 * needed before it hands over the parameters. Process() must step by the same hop that the cores
 * were set up with, so both take it from baseRate().
 */
#include "Effects/VoiceEffects/VoiceFXEfxMod.h"

#include <algorithm>

#include "DSP/Primitives/Fft.h"
#include "Module/SpeakerConfig.h"

namespace qvapo {
namespace {

constexpr uint32_t kLongestHop = kVoiceFxMaxFrame / kVoiceFxHopsPerFrame;

}  // namespace

CVoiceFXEfxMod::CVoiceFXEfxMod()
    : CSettingsEfxMod(
          {.blockSize = kLongestHop, .formats = Formats::PlanarFloat, .effect = kEffectVoiceMorph}) {
    // Done at construction, so the tables are there before a core can run a transform.
    dsp_fft_init_tables();
    bindEnable(kVoiceEnableKey);
    bind(voice_, sharedEnable_);
    bindSpeakerMode();
}

// Inside a band-split section a module gets only its band's share of the frames, which must still be a hop.
HRESULT CVoiceFXEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    const HRESULT result = CSettingsEfxMod::SetFormats(in, out);
    // Where the rate is twice a base rate, the block is two longest hops, and a band that gets
    // half the frames still has a whole one.
    blockSize_ = kLongestHop * SampleRateMultiple(inFormat_.sampleRate);
    return result;
}

HRESULT CVoiceFXEfxMod::reserve() {
    cores_.resize(outFormat_.channelCount);
    return S_OK;
}

void CVoiceFXEfxMod::restartCores() {
    const uint32_t rate = baseRate();
    const core_config format{.inLayout = kSpeakerConfigMono,
                             .outLayout = kSpeakerConfigMono,
                             .sampleRate = rate,
                             .blockFrames = voice_fx_hop_size(rate),
                             .upperBands = SampleRateMultipleIndex(inFormat_.sampleRate)};
    // All cores share one pair of spectrum buffers, so a core may keep nothing there between
    // calls, and the cores must run one after another.
    for (VoiceFxState& core : cores_)
        voice_fx_init(core, format, {.spectrum = {spectrumRe_.data(), spectrumIm_.data()}});
}

void CVoiceFXEfxMod::apply() {
    // Restarting comes before the parameters, so that fresh cores get the full set below.
    if (sharedEnable_.changed() || speakerMode_.changed())  // as every setting has at a lock
        restartCores();
    for (VoiceFxState& core : cores_) {
        voice_fx_set_param(core, VOICE_FX_ENABLE, asParam(active()));
        // Relies on the core numbering its parameters in the order of kVoiceParameters: i = 3 is
        // the pitch factor.
        for (uint32_t i = 0; i < voice_.size(); ++i)
            voice_fx_set_param(core, VOICE_FX_FORMANT_1_HZ + i, voice_[i].live());
    }
}

HRESULT CVoiceFXEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;

    const uint32_t hop = voice_fx_hop_size(baseRate());
    forEachChannelBlock(buffer, cores_, frames, hop, [](VoiceFxState& core, float* samples) {
        voice_fx_process(core, {.in = {samples}, .out = {samples}});
    });
    return result;
}

}  // namespace qvapo
