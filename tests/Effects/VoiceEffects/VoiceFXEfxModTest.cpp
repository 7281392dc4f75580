/*
 * Runs the voice changer on synthetic voices and finds the pitch, formants or pitch swing in what
 * comes out. Most tests compare the second half of the output with the expected frequency, so that
 * the start of the processing doesn't count. The others check the delay with neutral settings, the
 * separation of channels, the block size after a lock, and which settings clear the sound still
 * held in the module.
 */
#include <gtest/gtest.h>

#include "Effects/VoiceEffects/VoiceSettings.h"
#include "Effects/VoiceEffects/Voices.h"
#include "Module/Keys/CommonKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

Chain morph(Format format, Settings settings = {}) {
    settings.push_back({kVoiceEnableKey, true});
    return Chain({EFXNODE_PITCHSHIFT}, format, settings);
}

/// The second half of the answer to a mono input.
Signal settled(Chain&& chain, const Signal& input) {
    return tail(chain.processAligned({input})[0], input.size() / 2);
}

TEST(VoiceEffects, NeutralSettingsOnlyDelayAVoiceByThreeHops) {
    // Three hops are 3 x 512 samples at 48 kHz, 3 x 256 at 16 kHz and 3 x 128 at 8 kHz.
    for (const auto& [rate, delay] : {std::pair{48000u, 1536u}, {16000, 768}, {8000, 384}}) {
        const Signal input = saw(rate, rate);
        const Signal output = settled(morph(mono(rate)), input);
        const Signal expected = tail(delayed(input, delay), output.size());
        EXPECT_NEAR(rmsDb(output), rmsDb(expected), 0.2) << rate;
        // The difference is taken sample by sample against the delayed input, so an error in the
        // delay or the phase shows up here even when the levels agree.
        EXPECT_LT(rmsDb(mixed(output, expected, -1)) - rmsDb(expected), -35) << rate;
    }
}

TEST(VoiceEffects, MovesThePitch) {
    for (const uint32_t rate : {16000, 44100, 48000}) {
        const Signal input = saw(rate, rate * 2 / 3);
        const Signal up = settled(morph(mono(rate), {{kVoicePitchFactorKey, 1.5f}}), input);
        EXPECT_NEAR(strongestHz(up, 200, 250, 1, rate), 225, 3) << rate;
        // The input has a pitch of 150 Hz. A voice raised to 225 Hz has no partial there, so what
        // remains at 150 Hz is unshifted sound.
        EXPECT_LT(toneDb(up, 150, rate) - toneDb(input, 150, rate), -40) << rate;
        EXPECT_NEAR(rmsDb(up) - rmsDb(input), -5.7, 1.5) << rate;

        const Signal down = settled(morph(mono(rate), {{kVoicePitchFactorKey, 0.75f}}), input);
        EXPECT_NEAR(strongestHz(down, 90, 170, 1, rate), 112.5, 3) << rate;
    }
}

TEST(VoiceEffects, MovesAFormantOrTheWholeEnvelopeAndKeepsThePitch) {
    struct Case {
        Key<float> key;
        float value;
        double fromHz, toHz;
    };
    // The formant keys take the target in hertz. The envelope factor divides instead: 2 moves a
    // formant from 1400 to 700 Hz. In all cases the pitch must stay at 100 Hz.
    for (const Case& c : {Case{kVoiceFormant1Key, 700, 400, 700},
                          {kVoiceFormant2Key, 1700, 1400, 1700},
                          {kVoiceFormant3Key, 2600, 2000, 2600},
                          {kVoiceEnvelopeFactorKey, 2, 1400, 700}}) {
        const Signal output = settled(morph(mono(48000), {{c.key, c.value}}), vowel(c.fromHz, 48000, 19200));
        EXPECT_NEAR(dominantHz(output, 48000), c.toHz, 150) << c.key.pid;
        EXPECT_NEAR(strongestHz(output, 70, 130, 1, 48000), 100, 3) << c.key.pid;
    }
}

TEST(VoiceEffects, SwingsThePitchAtTheRatesOfQuiverAndContour) {
    const Signal input = saw(16000, 5 * 16000);
    for (const auto& [key, depth, hz] :
         {std::tuple{kVoiceQuiverDepthKey, 0.1f, 6.0}, {kVoiceContourDepthKey, 0.2f, 1.8}}) {
        const Signal swing = pitchDeviation(settled(morph(mono(16000), {{key, depth}}), input), 150, 16000);
        // The pitch track is treated as a signal of its own: its strongest frequency is the rate
        // of the swing, and its amplitude there must match the depth. The 2.5 s that are kept hold
        // 15 swings at 6 Hz.
        EXPECT_NEAR(strongestHz(swing, 1, 12, 0.05, kPitchTrackRate), hz, 0.1);
        EXPECT_NEAR(std::abs(tone(swing, hz, kPitchTrackRate)), depth, 0.3 * depth);
    }
}

TEST(VoiceEffects, VariabilityScalesTheDistanceFromTheAveragePitch) {
    // The average starts at 150 Hz and takes five seconds to follow.
    const Signal input = saw(48000, 19200, 180);
    // By then the average has crept from 150 to about 152 Hz, 28 Hz below the voice. The result is
    // the average plus variability x 28: 152 at 0, 208 at 2 and, mirrored below the average, 124
    // at -1.
    for (const auto& [variability, hz] : {std::pair{0.0f, 152.0}, {2.0f, 208.0}, {-1.0f, 124.0}}) {
        const Signal output = settled(morph(mono(48000), {{kVoiceVariabilityKey, variability}}), input);
        EXPECT_NEAR(strongestHz(output, 100, 230, 1, 48000), hz, 4) << variability;
    }
}

TEST(VoiceEffects, EachChannelFollowsItsOwnVoiceAndSilenceStaysSilent) {
    const Audio output = morph(layout(kMask3Point0, 48000), {{kVoicePitchFactorKey, 1.5f}})
                             .processAligned({saw(48000, 19200, 120), Signal(19200), saw(48000, 19200, 180)});
    EXPECT_NEAR(strongestHz(tail(output[0], 9600), 100, 300, 2, 48000), 180, 4);
    // The exact zero also shows that nothing leaks in from the channels on either side.
    EXPECT_EQ(peak(output[1]), 0);
    EXPECT_NEAR(strongestHz(tail(output[2], 9600), 100, 300, 2, 48000), 270, 4);
}

TEST(VoiceEffects, IsBitExactAndUnlistedWhileOff) {
    Chain chain({EFXNODE_PITCHSHIFT}, stereo(48000), {{kVoicePitchFactorKey, 2.0f}});
    const Audio input = noiseAudio(2, 4800);
    // A pitch factor is already set, so the unchanged output shows that the enable switch alone
    // decides.
    EXPECT_EQ(chain.processAligned(input), input);
    EXPECT_FALSE(chain.listsEffect(kEffectVoiceMorph));
    chain.set(kVoiceEnableKey, true);
    EXPECT_TRUE(chain.listsEffect(kEffectVoiceMorph));
}

TEST(VoiceEffects, StillGetsWholeHopsAfterALockAtALowRate) {
    Chain chain = morph(mono(8000), {{kVoicePitchFactorKey, 1.5f}});
    // The order matters: the chain is left at 48 kHz, the rate of the voice that is sent through
    // it below.
    for (const auto& [rate, frames] : {std::pair{96000u, 1024u}, {48000, 512}}) {
        chain.relock(mono(rate));
        EXPECT_EQ(chain.moduleFrames(), frames);
    }
    EXPECT_NEAR(strongestHz(settled(std::move(chain), saw(48000, 19200)), 140, 240, 2, 48000), 225, 4);
}

TEST(VoiceEffects, OnlyTheSpeakerModeAndTheSharedSwitchDropTheHistory) {
    const auto tailAfter = [](const PROPERTYKEY& key, const PropVariant& value) {
        // The voice has all gone into the module, and the block that is on its way out has 256 frames left.
        Chain chain = morph(mono(16000));
        chain.process({joined(saw(16000, 3200), Signal(640))});
        chain.set(key, value);
        // The first 256 of the 640 frames belong to the block that was already on its way out, so
        // the last 384 tell whether the history survived.
        return peak(tail(chain.process({Signal(640)})[0], 384));
    };
    EXPECT_GT(tailAfter(kVoicePitchFactorKey, 1.1f), 0.1);
    // These two must give exact silence, while a new pitch factor must let the voice play to its
    // end.
    EXPECT_EQ(tailAfter(QVPKEY_ORIM_Speaker_Mode, 1u), 0);
    EXPECT_EQ(tailAfter(PKEY_QV_SharedEnable, true), 0);
}

}  // namespace
}  // namespace qvapo::test
