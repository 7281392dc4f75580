#include <gtest/gtest.h>

#include <optional>

#include "Effects/VoiceEffects/PitchShiftEfxMod.h"
#include "Effects/VoiceEffects/Voices.h"
#include "Module/VoiceModuleKeyList.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

Chain shifter(Format format, Settings settings = {}) {
    settings.push_back({kVoiceEnableKey, true});
    return Chain({EFXMOD_BUFFERED_PITCHSHIFT}, format, settings);
}

/// The second half of the answer to a mono input.
Signal steady(Chain& chain, const Signal& input) { return tail(chain.process({input})[0], input.size() / 2); }
Signal steady(Chain&& chain, const Signal& input) { return steady(chain, input); }

double pitchOfSaw(Chain& chain) { return strongestHz(steady(chain, saw(16000, 9600)), 100, 250, 1, 16000); }

TEST(PitchShift, NeutralSettingsOnlyDelayAVoice) {
    // Four hops with the buffering; five at 44.1 kHz, where a frame is one sample more than four hops.
    for (const auto& [rate, delay] : {std::pair{48000u, 2160u}, {44100, 2480}, {16000, 720}, {8000, 360}}) {
        const Signal input = saw(rate, rate);
        const Signal output = steady(shifter(mono(rate)), input);
        const Signal expected = tail(delayed(input, delay), output.size());
        EXPECT_NEAR(rmsDb(output), rmsDb(expected), 0.2) << rate;
        EXPECT_LT(rmsDb(mixed(output, expected, -1)) - rmsDb(expected), -35) << rate;
    }
}

TEST(PitchShift, ComesOnAgainAtTheSameDelay) {
    // Its graphs start again from silence, but not from scratch.
    Chain chain = shifter(mono(48000));
    const Signal input = saw(48000, 48000);
    chain.process({input});
    chain.set(kVoiceEnableKey, false);
    chain.settle(0.1);
    chain.set(kVoiceEnableKey, true);
    const Signal output = steady(chain, input);
    const Signal expected = tail(delayed(input, 2160), output.size());
    EXPECT_LT(rmsDb(mixed(output, expected, -1)) - rmsDb(expected), -35);
}

TEST(PitchShift, SwitchedOffItIsBitExactOneBlockLate) {
    Chain chain({EFXMOD_BUFFERED_PITCHSHIFT}, stereo(48000), {{kVoicePitchFactorKey, 2.0f}});
    const Audio input = noiseAudio(2, 4800);
    EXPECT_EQ(chain.process(input), (Audio{delayed(input[0], 540), delayed(input[1], 540)}));
    EXPECT_EQ(chain.latency(), 0);
    EXPECT_FALSE(chain.listsEffect(kEffectVoiceMorph));
    chain.set(kVoiceEnableKey, true);
    EXPECT_TRUE(chain.listsEffect(kEffectVoiceMorph));
    EXPECT_GE(VoiceModuleKeyList::GetInstance().Find(kVoiceEnableKey), 0);
}

TEST(PitchShift, MovesThePitch) {
    for (const uint32_t rate : {16000, 44100, 48000}) {
        const Signal input = saw(rate, rate * 3 / 5);
        const Signal up = steady(shifter(mono(rate), {{kVoicePitchFactorKey, 1.5f}}), input);
        EXPECT_NEAR(strongestHz(up, 200, 250, 1, rate), 225, 3) << rate;
        EXPECT_LT(toneDb(up, 150, rate) - toneDb(input, 150, rate), -40) << rate;
        EXPECT_NEAR(rmsDb(up) - rmsDb(input), -5.7, 1.5) << rate;

        const Signal down = steady(shifter(mono(rate), {{kVoicePitchFactorKey, 0.75f}}), input);
        EXPECT_NEAR(strongestHz(down, 90, 170, 1, rate), 112.5, 3) << rate;
    }
}

TEST(PitchShift, MovesAFormantOrTheWholeEnvelopeAndKeepsThePitch) {
    for (const auto& [key, value, fromHz, toHz] : {std::tuple{kVoiceFormant1Key, 700.0f, 400, 700},
                                                   {kVoiceFormant2Key, 1700.0f, 1400, 1700},
                                                   {kVoiceFormant3Key, 2600.0f, 2000, 2600},
                                                   {kVoiceEnvelopeFactorKey, 2.0f, 1400, 700}}) {
        const Signal output = steady(shifter(mono(48000), {{key, value}}), vowel(fromHz, 48000, 19200));
        EXPECT_NEAR(dominantHz(output, 48000), toHz, 150) << key.pid;
        EXPECT_NEAR(strongestHz(output, 70, 130, 1, 48000), 100, 3) << key.pid;
    }
}

TEST(PitchShift, QuiverContourAndVariabilityShapeTheIntonation) {
    const Signal input = saw(16000, 5 * 16000);
    for (const auto& [key, depth, hz] :
         {std::tuple{kVoiceQuiverDepthKey, 0.1f, 6.0}, {kVoiceContourDepthKey, 0.2f, 2.0}}) {
        const Signal swing = pitchDeviation(steady(shifter(mono(16000), {{key, depth}}), input), 150, 16000);
        EXPECT_NEAR(strongestHz(swing, 1, 12, 0.05, kPitchTrackRate), hz, 0.1);
        EXPECT_NEAR(std::abs(tone(swing, hz, kPitchTrackRate)), depth, 0.3 * depth);
    }

    // Flattened to the average, which starts at 130 Hz and takes five seconds to follow.
    Chain flat = shifter(mono(16000), {{kVoiceVariabilityKey, 0.0f}});
    EXPECT_NEAR(pitchOfSaw(flat), 132, 3);
}

TEST(PitchShift, EachChannelFollowsItsOwnVoice) {
    const Audio output = shifter(stereo(16000), {{kVoicePitchFactorKey, 1.5f}})
                             .process({saw(16000, 9600, 120), saw(16000, 9600, 180)});
    EXPECT_NEAR(strongestHz(tail(output[0], 4800), 100, 300, 2, 16000), 180, 4);
    EXPECT_NEAR(strongestHz(tail(output[1], 4800), 100, 300, 2, 16000), 270, 4);
}

TEST(PitchShift, EachInstanceKeepsItsSettingsThroughLocksAndTheEndOfOthers) {
    std::optional<Chain> down = shifter(mono(16000), {{kVoicePitchFactorKey, 0.75f}});
    Chain up = shifter(mono(48000), {{kVoicePitchFactorKey, 1.5f}});
    up.relock(mono(16000));
    EXPECT_NEAR(pitchOfSaw(up), 225, 3);
    EXPECT_NEAR(pitchOfSaw(*down), 112.5, 3);
    down.reset();
    up.relock();
    EXPECT_NEAR(pitchOfSaw(up), 225, 3);
}

TEST(PitchShift, IgnoresValuesWithoutMeaningAndSurvivesExtremeOnes) {
    Chain chain = shifter(mono(16000), {{kVoicePitchFactorKey, 1.5f}});
    chain.set({{kVoicePitchFactorKey, 0.0f},
               {kVoiceEnvelopeFactorKey, INFINITY},
               {kVoiceFormant1Key, 0.0f},
               {kVoiceFormant3Key, 6000.0f},
               {kVoiceVariabilityKey, NAN},
               {kVoiceQuiverDepthKey, -1.0f}});
    EXPECT_NEAR(pitchOfSaw(chain), 225, 3);

    for (const uint32_t rate : {8000, 48000}) {
        chain.relock(mono(rate));
        for (const VoiceParameter& parameter : kVoiceParameters) {
            for (const float value : {1e-44f, 0.05f, 5999.0f, 3e38f, parameter.neutral}) {
                chain.set(parameter.key, value);
                EXPECT_TRUE(allFinite(chain.process({saw(rate, rate / 10)})[0])) << parameter.key.pid;
            }
        }
    }
}

TEST(PitchShift, TakesOnlyOneOrTwoSeparateChannels) {
    const auto module = makeCom<CPitchShiftEfxMod>();
    for (const EfxFormat& proposed :
         {EfxFormat{48000, 6, kMask5Point1}, {48000, 2, kMaskStereo, true}, {48000, 2, 0}}) {
        FormatList list;
        EXPECT_EQ(module->GetSupportedOutputFormats(proposed, list), E_FAIL);
        ASSERT_EQ(list.formats.size(), 1u);
        EXPECT_TRUE(sameFormat(list.formats[0], {48000, 2, proposed.channelMask}));
    }
}

}  // namespace
}  // namespace qvapo::test
