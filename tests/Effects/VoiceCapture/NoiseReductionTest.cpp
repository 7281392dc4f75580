/*
 * Puts two noise reducers through the same tests: one works on spectra between a forward and an
 * inverse transform, the other directly on samples. A Reducer describes each by its modules, keys
 * and delay, and builds the chain that a test runs. The inputs are steady tones, noise and speech,
 * judged mostly by the level of the output against that of the input. The tests at the end deal
 * with channel coverage and with what belongs to the time-domain reducer alone.
 */
#include "Effects/VoiceCapture/Microphone.h"
#include "Support/Speech.h"

namespace qvapo::test {
namespace {

// What the shared tests need to know of a reducer. Both chain() and run() switch it on, so the
// settings passed in are just those that a test varies.
struct Reducer {
    const char* name;
    std::vector<ModuleId> modules;
    Key<bool> enable;
    Key<float> strength;
    Key<bool> automatic;
    // In frames, for rates from 16 kHz up. Below that run() takes half of it.
    size_t delay;

    Chain chain(Format format, Settings settings = {}) const {
        settings.push_back({enable, true});
        return Chain(modules, format, settings);
    }

    Signal run(const Signal& input, uint32_t rate = kVoiceRate, const Settings& settings = {}) const {
        Chain running = chain(mono(rate), settings);
        return runInStep(running, input, rate < 16000 ? delay / 2 : delay);
    }
};

const Reducer kSpectral{"Spectral",
                        {EFXMOD_STFT, EFXNODE_ORIM_NOISEREDUCTION, EFXMOD_ISTFT},
                        kNoiseReductionEnableKey,
                        kNoiseReductionStrengthKey,
                        kNoiseReductionAutomaticKey,
                        512};
const Reducer kTimeDomain{"TimeDomain",
                          {EFXNODE_ORIM_TDNOISEREDUCTION},
                          QVPKEY_ORIM_TDNoiseReduction_Enable,
                          QVPKEY_ORIM_TDNoiseReduction_Strength,
                          QVPKEY_ORIM_TDNoiseReduction_AutoAdjustEnable,
                          1024};

// Gives the parameterized tests the reducer's name; GoogleTest would otherwise have to print the
// raw object, which is no use in a test name.
void PrintTo(const Reducer& reducer, std::ostream* out) { *out << reducer.name; }

class NoiseReducer : public testing::TestWithParam<Reducer> {};
INSTANTIATE_TEST_SUITE_P(Both, NoiseReducer, testing::Values(kSpectral, kTimeDomain),
                         testing::PrintToStringParamName());

// A steady tone is its own noise floor, so below 1 kHz its gain is 1 - 0.5495 x the over-subtraction.
TEST_P(NoiseReducer, LowersASteadyToneByTheOverSubtraction) {
    const Reducer& reducer = GetParam();
    // For -3 dB the factor is 0.708, so the gain is 1 - 0.5495 x 0.708 = 0.611, or -4.3 dB. The
    // default and the strength of 2.5 both end at -15 dB instead, a floor below which the gain
    // does not go.
    const auto expectedDb = [](double overDb) { return toDb(1 - 0.5495 * fromDb(overDb)); };
    const std::pair<Settings, double> cases[] = {
        {{}, -15.0},
        {{{reducer.strength, 0.0f}}, expectedDb(-3)},
        {{{reducer.strength, 2.5f}}, -15.0},
    };
    const Signal input = sine(550, kVoiceRate, framesIn(3), 0.2);
    // Measured from 2 s on, when the tone has become the noise floor.
    for (const auto& [settings, db] : cases)
        EXPECT_NEAR(changeDb(reducer.run(input, kVoiceRate, settings), input, 2, 2.8), db, 0.5);
}

// The excess learns 0.5 % a frame of what is left of the tone, and there are 62.5 frames in two seconds.
TEST_P(NoiseReducer, InAutomaticModeIgnoresTheStrengthAndWearsAToneDown) {
    const Reducer& reducer = GetParam();
    const Signal input = sine(550, kVoiceRate, framesIn(5), 0.2);
    const Signal output =
        reducer.run(input, kVoiceRate, {{reducer.strength, 0.0f}, {reducer.automatic, true}});
    // With the strength of 0 taken into account this would be some -4 dB, as in the test above.
    EXPECT_LT(changeDb(output, input, 2, 2.5), -15);
    // A factor of 0.995 is -0.0435 dB, so 62.5 frames make -2.7 dB between the two windows.
    EXPECT_NEAR(changeDb(output, input, 4, 4.5) - changeDb(output, input, 2, 2.5), 62.5 * toDb(0.995), 0.2);
}

TEST_P(NoiseReducer, LeavesNearSilenceAlone) {
    for (const uint32_t rate : {8000, 16000}) {
        const Signal input = gaussianNoise(framesIn(2, rate), 0.0001);
        // Not just the level but each sample must be the same, so this also checks the delay, and
        // at 8 kHz its half.
        EXPECT_LT(maxDifference(GetParam().run(input, rate), input), 1e-8) << rate;
    }
}

TEST_P(NoiseReducer, RemovesNoiseButKeepsABurstInIt) {
    // The noise has four seconds to be learned before the tone, far above it, comes in. The burst
    // must pass within 1 dB although the noise around it is removed.
    const Signal input = withBurst(gaussianNoise(framesIn(5), 0.01), 4, 4.4);
    const Signal output = GetParam().run(input);
    EXPECT_LT(changeDb(output, input, 3, 3.9), -22);
    EXPECT_NEAR(changeDb(output, input, 4, 4.4), 0, 1);
}

TEST_P(NoiseReducer, QuietensThePausesOfSpeechAndKeepsTheVoice) {
    // At 16 kHz the lowest bands are a few bins wide, and rumble can open them just after a deep voice.
    const std::tuple<uint32_t, Voice, double> cases[] = {
        {16000, Voice::Female, -15}, {16000, Voice::Male, -14}, {48000, Voice::Male, -15}};
    for (const auto& [rate, voice, pausesDb] : cases) {
        // The voice starts after 1.5 s, so the reducer hears noise alone at first. The noise lies
        // 10 dB below the level asked of the voice.
        const Signal clean = delayed(speech(voice, rate, framesIn(21, rate), 0.05), framesIn(1.5, rate));
        const Signal input = mixed(clean, pinkNoise(clean.size(), 0.05 * fromDb(-10)));
        const Signal output = GetParam().run(input, rate);

        // Pieces of 100 ms are sorted by what the clean voice does in them. A frame is up to 64 ms long,
        // so a piece is a pause only if its neighbours are too.
        Signal pauseIn, pauseOut, voiceClean, voiceOut;
        const size_t piece = rate / 10;
        // A piece is judged together with its neighbours, so the loop starts late enough to look
        // one piece back and stops early enough to look one ahead.
        for (size_t at = framesIn(1.5, rate); at + 2 * piece <= clean.size(); at += piece) {
            const auto collect = [&](Signal& into, Samples from) {
                into.insert(into.end(), &from[at], &from[at + piece]);
            };
            // Pieces between the two thresholds count neither as pause nor as voice, as they would
            // blur both results.
            if (rms(slice(clean, at - piece, 3 * piece)) < 0.0005) {
                collect(pauseIn, input);
                collect(pauseOut, output);
            } else if (rms(slice(clean, at, piece)) > 0.01) {
                // The voice is held against the clean signal, not the noisy input. The correlation
                // goes sample by sample, so it would also drop if the output were out of step.
                collect(voiceClean, clean);
                collect(voiceOut, output);
            }
        }
        EXPECT_LT(rmsDb(pauseOut) - rmsDb(pauseIn), pausesDb) << rate;
        EXPECT_NEAR(rmsDb(voiceOut), rmsDb(voiceClean), 3) << rate;
        EXPECT_GT(correlation(voiceOut, voiceClean), 0.9) << rate;
    }
}

TEST_P(NoiseReducer, LeavesHighRatesAloneIfToldTo) {
    const Signal input = gaussianNoise(framesIn(2, 96000), 0.01);
    // Shows that the reducer does work at 96 kHz by default; otherwise the unchanged level below
    // would prove nothing about the key.
    EXPECT_LT(changeDb(GetParam().run(input, 96000), input, 1.5, 1.9, 96000), -15);
    const Signal passed = GetParam().run(input, 96000, {{QVPKEY_High_Band_Process_Enabled, false}});
    EXPECT_NEAR(changeDb(passed, input, 1.5, 1.9, 96000), 0, 0.1);
}

TEST_P(NoiseReducer, StartsItsEstimatesAfreshWhenTheSpeakerModeChanges) {
    Chain chain = GetParam().chain(mono(kVoiceRate));
    const Signal input = sine(550, kVoiceRate, framesIn(2), 0.2);
    const auto loudestDb = [&] { return toDb(peak(chain.process({input})[0]) / 0.2); };
    // The first pass lets the reducer learn the tone, and its result is not used. The second shows
    // the tone held down from its start, as the chain keeps its state between calls.
    loudestDb();
    EXPECT_LT(loudestDb(), -14);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones);
    // The peak shows the short stretch in which the tone passes, which a mean level over two
    // seconds could hide.
    EXPECT_GT(loudestDb(), -13) << "the tone comes through until it is the floor again";
}

TEST(NoiseReducers, CleanTheChannelsThatTheyCover) {
    // The sides of 6.1 take the places of the back pair, so the time-domain core reaches them too.
    const std::tuple<const Reducer&, uint32_t, size_t> cases[] = {
        {kSpectral, kMaskQuad, 2}, {kTimeDomain, kMask7Point1, 8}, {kTimeDomain, kMask6Point1Side, 7}};
    for (const auto& [reducer, mask, cleaned] : cases) {
        const Format format = layout(mask, kVoiceRate);
        const Audio input = noiseAudio(format.channels, framesIn(2), 0.02);
        const Audio output = reducer.chain(format).process(input);
        // Checks both directions: a covered channel must fall by more than 10 dB and any other
        // must not. Of the four channels of quad the spectral reducer takes the first two.
        for (size_t c = 0; c < input.size(); ++c)
            EXPECT_EQ(changeDb(output[c], input[c], 1.5, 2) < -10, c < cleaned) << reducer.name << ' ' << c;
    }
}

TEST(TdNoiseReduction, OnlyTheVariantHasTheGates) {
    const auto gate = QVPKEY_ORIM_TDNoiseReduction_CommAudioEnable;
    const auto stamp = QVPKEY_ORIM_TDNoiseReduction_CommAudioBgEnable;
    // The stamp is compared with the tick count, in milliseconds. One that is a minute old does
    // not keep the variant working, but one 5 s ahead does, and it cannot grow old while the test
    // runs.
    const uint32_t now = GetTickCount();
    const std::pair<Settings, bool> cases[] = {
        {{}, false},
        {{{QVPKEY_ORIM_TDNoiseReduction_SpeechDetectEnable, true}}, true},
        {{{gate, true}}, true},
        {{{gate, true}, {stamp, now - 60000}}, true},
        {{{gate, true}, {stamp, now + 5000}}, false},
    };
    Reducer variant = kTimeDomain;
    variant.modules = {EFXNODE_ORIM_TDNOISEREDUCTION_MS};
    const Signal input = gaussianNoise(framesIn(1), 0.01);
    for (const auto& [settings, passes] : cases) {
        // `passes` means that the input comes out untouched: speech detection or the gate switches
        // the variant's reduction off, and a fresh stamp switches it on again.
        EXPECT_EQ(maxDifference(variant.run(input, kVoiceRate, settings), input) < 1e-5, passes);
        // The plain module is given the same keys and must go on reducing whatever they say.
        EXPECT_GT(maxDifference(kTimeDomain.run(input, kVoiceRate, settings), input), 0.01);
    }
}

TEST(TdNoiseReduction, LogsTheSettingsThatItTakes) {
    Chain chain =
        kTimeDomain.chain(mono(kVoiceRate), {{PKEY_QV_LogLevel, 5u}, {kTimeDomain.strength, 0.75f}});
    // Set on the finished chain, so this logs a change of a property, while the strength was
    // logged when the properties were first loaded. Hence the lines expected below come from
    // different functions of the module.
    chain.set({{kTimeDomain.automatic, true}, {QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones}});
    for (const char* line : {"_loadProperties - Strength: 0.75", "_refreshProperties - Enable: 1.00",
                             "_matchAndSetProperty - QVPKEY_ORIM_TDNoiseReduction_AutoAdjustEnable: 1"})
        EXPECT_TRUE(chain.logged(std::string("CTDNoiseReductionEfxMod::") + line)) << line;
}

}  // namespace
}  // namespace qvapo::test
