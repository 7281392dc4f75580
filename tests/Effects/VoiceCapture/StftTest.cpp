#include "Effects/VoiceCapture/Microphone.h"

namespace qvapo::test {
namespace {

const std::vector<ModuleId> kPair{EFXMOD_STFT, EFXMOD_ISTFT};

void expectDelayedBy(Chain& chain, size_t delay, double tolerance) {
    const Format format = chain.formats().input;
    const Audio input = noiseAudio(format.channels, 6000, 0.5);
    const Audio output = chain.processAligned(input);
    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_LE(maxDifference(output[c], delayed(input[c], delay)), tolerance)
            << "channel " << c << " of " << format.channels << " at " << format.sampleRate;
}

TEST(StftPair, ReturnsEveryChannelOneHopLate) {
    const std::pair<Format, size_t> cases[] = {
        {mono(16000), 512},   {mono(8000), 256},         {stereo(48000), 512},
        {stereo(96000), 512}, {unmasked(1, 11025), 256}, {layout(kMask6Point1Side, 48000), 512},
    };
    for (const auto& [format, hop] : cases) {
        Chain chain(kPair, format, {{kNoiseReductionEnableKey, true}});
        expectDelayedBy(chain, hop, 1e-5);
    }
}

TEST(StftPair, TransformsOnlyWhileAVoiceSwitchIsOn) {
    for (const auto& key : {kNoiseReductionEnableKey, kBeamFormingEnableKey, PKEY_QV_VADAutoMute_Enable}) {
        Chain chain(kPair, stereo(kVoiceRate));
        expectDelayedBy(chain, 0, 0);
        chain.set(key, true);
        chain.settle();
        expectDelayedBy(chain, 512, 1e-5);
    }
}

TEST(StftPair, HasNoDelayWithoutWindows) {
    Chain chain(kPair, mono(kVoiceRate), {{kNoiseReductionEnableKey, true}, {PKEY_QV_STFT_2, true}});
    expectDelayedBy(chain, 0, 1e-5);
}

TEST(StftPair, FollowsAChangeOfRateBetweenLocks) {
    Chain chain(kPair, mono(8000), {{kNoiseReductionEnableKey, true}});
    expectDelayedBy(chain, 256, 1e-5);
    chain.relock(mono(48000));
    expectDelayedBy(chain, 512, 1e-5);
}

TEST(StftPair, SpectralModulesPassAudioOutsideASection) {
    for (const ModuleId id : std::vector<ModuleId>{EFXMOD_STFT, EFXNODE_ORIM_NOISEREDUCTION,
                                                   EFXNODE_VAD_AUTO_MUTE, EFXNODE_VAD_AUTO_MUTE_STATUS}) {
        Chain chain({id}, stereo(kVoiceRate),
                    {{kNoiseReductionEnableKey, true}, {PKEY_QV_VADAutoMute_Enable, true}});
        expectDelayedBy(chain, 0, 0);
    }
}

}  // namespace
}  // namespace qvapo::test
