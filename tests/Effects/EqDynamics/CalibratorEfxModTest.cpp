/*
 * Measures what the two calibrator modules do to each speaker by sending impulses and steady
 * signals through a chain. The speaker variant applies a level, a polarity and a delay to each
 * speaker, while both variants shape the centre and share the overall level and the mute. Most
 * checks compare a whole impulse response with a scaled and shifted impulse. The later tests
 * change settings while the chain is alive, where the order of settings and audio blocks matters.
 */
#include <gtest/gtest.h>

#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

constexpr Format kSurround = layout(kMask5Point1, 48000);

// The delay is in seconds: 0.002 at 48 kHz is 96 samples.
Key<float> delayKey(size_t position) { return PKEY_QV_Calibrator_8.at<float>(position); }

// The first switch brings the peak on the centre, the second value is a level in dB, and the third
// turns the polarity over.
Settings roomSettings() {
    return {{PKEY_QV_Calibrator_2, true},
            {PKEY_QV_Calibrator_6.at<float>(kFrontLeft), -6.0f},
            {PKEY_QV_Calibrator_7.at<bool>(kFrontRight), true},
            {delayKey(kBackLeft), 0.002f}};
}

/// Expects a channel to be only scaled and delayed.
void expectPlain(Chain& chain, size_t channel, double gain, size_t delay) {
    // Comparing all 1024 samples rules out filtering and echoes as well as a wrong gain or delay.
    const Signal expected = impulse(1024, delay, static_cast<float>(gain));
    EXPECT_LT(maxDifference(chain.impulseResponse(1024, channel)[channel], expected), 1e-6) << channel;
}

TEST(Calibrator, AlignsEachSpeakerOnlyAsASpeakerCalibrator) {
    for (const ModuleId id : {EFXNODE_ORIM_SPEAKER_CALIBRATOR, EFXNODE_ORIM_CALIBRATOR}) {
        const bool aligns = id == EFXNODE_ORIM_SPEAKER_CALIBRATOR;
        Chain chain({id}, kSurround, roomSettings());
        expectPlain(chain, kFrontLeft, aligns ? fromDb(-6) : 1, 0);
        expectPlain(chain, kFrontRight, aligns ? -1 : 1, 0);
        expectPlain(chain, kBackLeft, 1, aligns ? 96 : 0);
        EXPECT_NEAR(chain.gainDbAt(280, kFrontCentre, kFrontCentre), 4.15, 0.1);
        EXPECT_NEAR(chain.gainDbAt(5000, kFrontCentre, kFrontCentre), 0.02, 0.1);
    }
}

TEST(Calibrator, KeepsTheCentrePeakAndTheLongestDelayAtEveryRate) {
    for (const uint32_t rate : {44100, 88200, 96000, 176400, 192000}) {
        Chain chain({EFXNODE_ORIM_SPEAKER_CALIBRATOR}, layout(kMask3Point0, rate),
                    {{PKEY_QV_Calibrator_2, true}, {delayKey(kFrontRight), 0.015f}});
        EXPECT_NEAR(chain.gainDbAt(280, kFrontCentre, kFrontCentre), 4.15, 0.1) << rate;
        const Signal response = chain.impulseResponse(4096, kFrontRight)[kFrontRight];
        // At 192 kHz the delay is 2880 samples, within the range searched. At 44.1 kHz it is
        // 661.5, hence the tolerance of one sample.
        EXPECT_NEAR(delayOf(response, impulse(4096), 4000), 0.015 * rate, 1) << rate;
    }
}

TEST(Calibrator, DelaysRelativeToTheEarliestSpeaker) {
    Settings settings;
    for (size_t p = 0; p < 8; ++p)
        settings.push_back({delayKey(p), static_cast<float>(8 - p) / 1024});
    Chain chain({EFXNODE_ORIM_SPEAKER_CALIBRATOR}, layout(kMask7Point1, 48000), settings);
    for (size_t p = 0; p < 8; ++p)
        expectPlain(chain, p, 1, (7 - p) * 48000 / 1024);
}

TEST(Calibrator, RestoresItsDelaysAfterASpeakerModeChange) {
    Chain chain({EFXNODE_ORIM_SPEAKER_CALIBRATOR}, kSurround, roomSettings());
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo);
    // In stereo mode the -6 dB of this speaker no longer applies.
    expectPlain(chain, kFrontLeft, 1, 0);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeAsStream);
    expectPlain(chain, kBackLeft, 1, 96);

    // There and back between two blocks, so that the core never sees a delay change.
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeAsStream);
    expectPlain(chain, kBackLeft, 1, 96);
}

TEST(Calibrator, GlidesToANewLevelAndKeepsItAgainstOneOutOfRange) {
    Chain chain({EFXNODE_ORIM_CALIBRATOR}, stereo(48000),
                {{PKEY_QV_Calibrator_3, 6.0f}, {PKEY_QV_Calibrator_5, -2.0f}});
    // The value is out of range, so the old 6 dB stays and the total remains 6 - 2 = 4 dB.
    chain.set(PKEY_QV_Calibrator_3, 12.0f);
    expectPlain(chain, kFrontRight, fromDb(4), 0);

    const Audio steady(2, Signal(4800, 1.0f));
    chain.process(steady);
    chain.set(PKEY_QV_Calibrator_4, true);
    const Signal fade = chain.process(steady)[0];
    // On a constant input, the largest step between neighbouring samples is the slope of the fade.
    // A step of 1/512 of the level means a straight ramp over 512 samples.
    EXPECT_NEAR(maxDifference(slice(fade, 0, 4799), slice(fade, 1, 4799)), fromDb(4) / 512, 1e-5);
    EXPECT_EQ(fade.back(), 0.0f);
}

TEST(Calibrator, DoesNotReplayOldAudio) {
    // The delay line could keep old audio in three ways: the module is switched off, the delay is
    // shortened, or it is set to zero.
    const Settings interruptions[] = {
        {{QVPKEY_ORIM_Calibrator_Enable, false}}, {{delayKey(0), 0.001f}}, {{delayKey(0), 0.0f}}};
    const Settings on{{QVPKEY_ORIM_Calibrator_Enable, true}, {delayKey(0), 0.015f}};
    for (const Settings& interruption : interruptions) {
        Chain chain({EFXNODE_ORIM_SPEAKER_CALIBRATOR}, stereo(48000), on);
        chain.process(noiseAudio(2, 4800));
        chain.set(interruption);
        chain.process(noiseAudio(2, 4800));
        chain.settle();
        chain.set(on);
        // The input is silent, so an exact zero shows that none of the 720 samples of delay still
        // held the earlier noise.
        EXPECT_EQ(peak(chain.process(Audio(2, Signal(4800)))[0]), 0.0);
    }
}

}  // namespace
}  // namespace qvapo::test
