/*
 * Turns the two front microphones into one beam, either on time samples with weights from a
 * parameter file or on spectra with four bound settings. Both classes bind the same switch,
 * describe the microphones to their core through microphoneConfig(), and finish each block by
 * copying the left output over the right. The weights of the first have to be loaded before
 * ConfigureCore() looks up the stream's rate.
 */
#include "Effects/VoiceCapture/MicBeamEfxMods.h"

#include <algorithm>

#include "DSP/Primitives/Fft.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/VoiceModuleKeyList.h"

namespace qvapo {
namespace {

/// Whatever is not a single microphone counts as a pair: its two front channels.
core_config microphoneConfig(const EfxFormat& in, const EfxFormat& out, uint32_t sampleRate, uint32_t hop) {
    return {.inLayout = CaptureMaskToSpeakerConfig(in.maskOrDefault(), kSpeakerConfigMicrophonePair),
            .outLayout = CaptureMaskToSpeakerConfig(out.maskOrDefault(), kSpeakerConfigMicrophonePair),
            .sampleRate = sampleRate,
            .blockFrames = hop};
}

/// In every plane that both channels have.
void copyLeftToRight(const band_table& io, uint32_t frames) {
    const auto copy = [&](const ChannelSet& plane) {
        dsp_buffer_copy(plane[kFrontRight], plane[kFrontLeft], frames);
    };
    copy(io.out);
    copy(io.outAux);
    std::ranges::for_each(io.outBand, copy);
}

}  // namespace

CMicBeamEfxMod::CMicBeamEfxMod()
    : CCoreEfxMod(
          {.blockSize = kMicBeamBins, .formats = Formats::PlanarFloat, .effect = kEffectBeamForming}) {
    bindEnable(kBeamFormingEnableKey);
    watch(PKEY_QV_MicBeam_1);
    dsp_fft_init_tables();
    VoiceModuleKeyList::GetInstance().Add(kBeamFormingEnableKey);
}

HRESULT CMicBeamEfxMod::initialize() {
    // Resetting first leaves unit weights in place when no path is stored. The result of the load
    // is not passed on: an unreadable file resets the weights again, and initialisation still
    // succeeds.
    ResetWeights();
    if (const std::optional<PropVariant> path = readVariant(PKEY_QV_MicBeam_1))
        LoadParameterFile(*path);
    return S_OK;
}

HRESULT CMicBeamEfxMod::LoadParameterFile(const PROPVARIANT& path) {
    const std::optional<std::string> text = readTuningFile(path, PathExpansion::None);
    if (!text) {
        ResetWeights();
        return E_FAIL;
    }
    weights_.parse(*text);
    return S_OK;
}

void CMicBeamEfxMod::ConfigureCore() {
    const uint32_t rate = inFormat_.sampleRate;
    // forRate() gives null for a rate that the table lacks. isProcessing() tests the core's
    // weights for that case.
    micbeam_init(core_, microphoneConfig(inFormat_, outFormat_, rate, blockSize_),
                 {.weights = weights_.forRate(rate)});
}

void CMicBeamEfxMod::processBlock(const band_table& io) {
    micbeam_process(core_, io);
    // Has to follow the core, because it takes the beam from the left output.
    copyLeftToRight(io, blockSize_);
}

CMicBeamPlusEfxMod::CMicBeamPlusEfxMod()
    : CSpectralEfxMod(kEffectBeamForming),
      parameters_{{{kMicrophoneSpacingKey, kMicBeamPlusDefaults[MICBEAM_PLUS_SPACING]},
                   {PKEY_QV_MicBeamPlus_2, kMicBeamPlusDefaults[MICBEAM_PLUS_BEAM_WIDTH]},
                   {PKEY_QV_MicBeamPlus_3, kMicBeamPlusDefaults[MICBEAM_PLUS_PROTECTION_ANGLE]},
                   {PKEY_QV_MicBeamPlus_4, kMicBeamPlusDefaults[MICBEAM_PLUS_GAIN]}}} {
    bindEnable(kBeamFormingEnableKey);
    bind(parameters_);
    watch(PKEY_QV_MicBeamPlus_5);
    VoiceModuleKeyList::GetInstance().Add(kBeamFormingEnableKey);
}

void CMicBeamPlusEfxMod::configure() {
    const uint32_t rate = std::min(inFormat_.sampleRate, kMicBeamPlusHighestRate);
    core_config config = microphoneConfig(inFormat_, outFormat_, rate, hop());
    // Whole division counts the bands: a stream at twice the highest rate gives 2 - 1 = 1 upper
    // band, while one at or below it keeps its own rate and gives 1 - 1 = 0.
    config.upperBands = inFormat_.sampleRate / rate - 1;
    micbeam_plus_init(core_, config, fftSize());
    micbeam_plus_set_param(core_, MICBEAM_PLUS_CHANNELS, inFormat_.channelCount == 1 ? 1.0f : 2.0f);
}

void CMicBeamPlusEfxMod::apply() {
    micbeam_plus_set_param(core_, MICBEAM_PLUS_ENABLE, asParam(active()));
    // The ids are counted up from the spacing, so the order of parameters_ in the constructor must
    // match them.
    for (uint32_t i = 0; i < parameters_.size(); ++i)
        micbeam_plus_set_param(core_, MICBEAM_PLUS_SPACING + i, parameters_[i].live());
}

void CMicBeamPlusEfxMod::processSpectra(const band_table& io) {
    micbeam_plus_process(core_, io);
    copyLeftToRight(io, hop());
}

}  // namespace qvapo
