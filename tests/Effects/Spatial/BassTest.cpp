/*
 * Measures three bass modules in whole chains: boost, redirection to the LFE, and the combined
 * management with its crossover and virtual bass. Settings lists configure a chain, which then
 * gives gains per input and output channel, impulse responses or processed audio to compare with
 * worked-out levels. Which speakers are full range and which ones physically exist decides where
 * the bass goes, so those two keys appear in most setups. Several tests change a key on a running
 * chain and measure again.
 */
#include <gmock/gmock.h>

#include "Module/EffectTypes.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kRate = 48000;
constexpr Format k5Point1 = layout(kMask5Point1, kRate);

constexpr auto kBoost = PKEY_QV_Tavon_4.at<bool>(0);
constexpr auto kBoostGain = PKEY_QV_Tavon_4.at<int32_t>(1);
constexpr auto kBoostHz = PKEY_QV_Tavon_4.at<uint32_t>(2);
constexpr auto kRedirect = PKEY_QV_BassManagement_1.at<bool>(0);
constexpr auto kRedirectHz = PKEY_QV_BassManagement_1.at<uint32_t>(1);
constexpr auto kLfeLevel = PKEY_QV_BassManagement_1.at<int32_t>(2);

/// The look-ahead of the LFE's limiter at 48 kHz.
constexpr size_t kLimiterDelay = 72;

// The order matters when both lists hold the same key: the tests that add to redirected() count on
// the later entry winning.
Settings operator+(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Modules 6 and 7

Settings boosted() { return {{kBoost, true}, {kBoostGain, 600}, {kFullRangeSpeakersKey, 0u}}; }
// The front pair is full range, which leaves the centre and the back pair as the small speakers
// that give up their bass.
Settings redirected() {
    return {{kRedirect, true}, {kPhysicalSpeakersKey, kMask5Point1}, {kFullRangeSpeakersKey, kMaskStereo}};
}

// The frequency key is unset at first, and the peak of 6.26 dB then lies at 100 Hz.
TEST(BassBoost, PeaksAtItsFrequencyAndIgnoresOneThatCannotBe) {
    Chain chain({EFXNODE_BASSBOOST}, stereo(kRate), boosted());
    for (auto [hz, db] : {std::pair{30, 0.84}, {100, 6.26}, {10000, 0.0}})
        EXPECT_NEAR(chain.gainDbAt(hz), db, 0.05) << hz << " Hz";
    // Only 200 Hz is usable. Zero, half the sample rate and anything beyond must leave it in
    // force, so the gain is measured at 200 Hz each time.
    for (const uint32_t hz : {200u, 0u, kRate / 2, 1000000u}) {
        chain.set(kBoostHz, hz);
        EXPECT_NEAR(chain.gainDbAt(200, 1, 1), 6.26, 0.15) << hz;
    }
}

// No key names small speakers here, so the boost has nothing to do until the shared switch is set.
// At 32 kHz it passes the sound through even with that switch on.
TEST(BassBoost, LeavesFullRangeSpeakersAndLowRatesAlone) {
    const Audio input = noiseAudio(2, 4096, 0.1);
    Chain chain({EFXNODE_BASSBOOST}, stereo(kRate), {{kBoost, true}, {kBoostGain, 600}});
    EXPECT_EQ(chain.processAligned(input), input);
    chain.set(PKEY_QV_SharedEnable, true);
    EXPECT_NEAR(chain.gainDbAt(100), 6.26, 0.05);
    chain.relock(stereo(32000));
    EXPECT_EQ(chain.processAligned(input), input);
}

// A quad layout has no LFE, so the bass of back channel 2 goes to both fronts. The low-pass gives
// 1 / (1 + 0.25) = 0.8 at half its corner, which is the -1.94 dB below.
TEST(BassBoost, CopiesTheSmallSpeakersBassToTheFullRangeOnes) {
    Chain chain({EFXNODE_BASSBOOST}, layout(kMaskQuad, kRate),
                {{kBoost, true}, {kFullRangeSpeakersKey, kMaskStereo}});
    // -15 dB, +10.5 dB, and a low-pass of Q 0.5 an octave below its corner.
    for (const size_t front : {0, 1})
        EXPECT_NEAR(chain.gainDbAt(50, 2, front), -4.5 - 1.94, 0.1);
}

TEST(BassRedirection, MovesTheSmallSpeakersBassToTheLfe) {
    Chain chain({EFXNODE_BASSMGT}, k5Point1, redirected());
    EXPECT_NEAR(chain.gainDbAt(50, kFrontCentre, kFrontCentre), -10.0, 0.05);
    // The redirected bass is 15 dB down, with another 1.94 dB from the low-pass an octave below
    // its corner. The LFE's own signal takes the same filter but is only 5 dB down.
    EXPECT_NEAR(chain.gainDbAt(50, kFrontCentre, kLowFrequency), -16.94, 0.05);
    EXPECT_NEAR(chain.gainDbAt(50, kLowFrequency, kLowFrequency), -6.94, 0.05);

    // With the corner at 50 Hz the filter costs 6.02 dB at the measured tone, and a level of 300
    // adds 3 dB.
    chain.set({{kRedirectHz, 50u}, {kLfeLevel, 300}});
    EXPECT_NEAR(chain.gainDbAt(50, kBackRight, kLowFrequency), -15 - 6.02 + 3, 0.1);
    // At 0 Hz the response is just the sum of its samples, which keeps its sign. The low-pass has
    // no effect there, so -5 + 3 = -2 dB remains, or about -0.794 with the inversion.
    const Audio response = chain.impulseResponse(8192, kLowFrequency, 0.1f);
    EXPECT_NEAR(responseAt(response[kLowFrequency], 0, kRate).real(), -fromDb(-5 + 3), 0.01) << "inverted";

    chain.relock();
    const Audio input = noiseAudio(6, 4096, 0.1);
    const Audio output = chain.processAligned(input);
    // The full-range pair must match bit for bit, only later, so that it stays in step with the
    // LFE that went through the limiter.
    EXPECT_EQ(output[kFrontLeft], delayed(input[kFrontLeft], kLimiterDelay));
    EXPECT_EQ(output[kFrontRight], delayed(input[kFrontRight], kLimiterDelay));
}

/// The first sample of a response above a thousandth of its peak, beyond what the filters still ring of
/// earlier sound. Each path of the module responds at once, so this is where its delay ends.
size_t firstSound(const Signal& response) {
    // A silent response has no sample above its threshold of 0, so the result is then the length
    // of the response, which matches none of the expected delays.
    const double threshold = 1e-3 * peak(response);
    return std::ranges::find_if(response, [&](float x) { return std::abs(x) > threshold; }) -
           response.begin();
}

TEST(BassRedirection, HoldsEveryChannelBackAsLongAsTheLimitedLfe) {
    // The look-ahead is a fixed time, not a fixed number of samples: 72 samples at 48 kHz and 144
    // at 96 kHz are both 1.5 ms.
    const struct {
        uint32_t rate;
        size_t delay;
    } cases[] = {{kRate, kLimiterDelay}, {96000, 2 * kLimiterDelay}};
    for (const auto& c : cases) {
        Chain chain({EFXNODE_BASSMGT}, layout(kMask5Point1, c.rate), redirected());
        for (const size_t speaker : {kFrontLeft, kFrontCentre, kLowFrequency, kBackRight})
            EXPECT_EQ(firstSound(chain.impulseResponse(4096, speaker)[speaker]), c.delay)
                << c.rate << ", " << speaker;

        // Once the switch-off has settled, the delay must be gone as well: the impulse comes out
        // where it went in.
        chain.set(kRedirect, false);
        chain.settle();
        for (const size_t speaker : {kFrontLeft, kLowFrequency})
            EXPECT_EQ(chain.impulseResponse(4096, speaker)[speaker], impulse(4096))
                << c.rate << ", " << speaker;
    }
}

// The stream has back channels while the endpoint has side speakers. The pair must still count as
// present, and its bass reach the LFE at the usual level.
TEST(BassRedirection, TakesTheBackPairThatSideSpeakersPlay) {
    Chain chain({EFXNODE_BASSMGT}, k5Point1,
                redirected() + Settings{{kPhysicalSpeakersKey, kMask5Point1Side}});
    EXPECT_NEAR(chain.gainDbAt(50, kBackLeft, kLowFrequency), -16.94, 0.05);
}

TEST(BassRedirection, LimitsTheLfeAndNeedsTheEndpointToHaveOne) {
    // The same tone in six channels adds up in the LFE, and 1200 raises it by a further 12 dB. The
    // peak must still land between 0.979 and 1.001.
    const Audio input(6, sine(40, kRate, kRate / 2));
    Chain chain({EFXNODE_BASSMGT}, k5Point1, redirected() + Settings{{kLfeLevel, 1200}});
    EXPECT_NEAR(peak(chain.processAligned(input)[kLowFrequency]), 0.99, 0.011);

    // Without a physical LFE speaker the module must step aside completely, delay included,
    // although the stream still has an LFE channel.
    chain.set(kPhysicalSpeakersKey, kMaskQuad);
    chain.settle();
    EXPECT_EQ(chain.processAligned(input), input);
}

// Both modules report one effect at a time: with management and boost on together, only the boost
// is listed. Each case names the two switches of its module.
TEST(BassEffects, AreListedWhileTheyAreOn) {
    struct Case {
        ModuleId id;
        Key<bool> management, boost;
    };
    for (const Case& c : {Case{EFXNODE_BASSMGT, kRedirect, kBoost},
                          Case{EFXNODE_ORIM_BASSMGMT, PKEY_QV_BassMgmt_1, PKEY_QV_BassMgmt_3}}) {
        Chain chain({c.id}, stereo(kRate), {{c.management, true}});
        EXPECT_THAT(chain.effects(), ElementsAre(kEffectBassManagement));
        chain.set(c.boost, true);
        EXPECT_TRUE(chain.effectsChanged());
        EXPECT_THAT(chain.effects(), ElementsAre(kEffectBassBoost));
        chain.set({{c.management, false}, {c.boost, false}});
        EXPECT_THAT(chain.effects(), IsEmpty());
    }
}

// Module 21

Chain managed(Format format, const Settings& more = {}) {
    // The fronts are full range, so the other channels are the ones crossed over. Extra settings
    // come after the basic ones.
    return {{EFXNODE_ORIM_BASSMGMT},
            format,
            Settings{{PKEY_QV_BassMgmt_1, true}, {kFullRangeSpeakersKey, kMaskStereo}} + more};
}

/// The centre's high-pass is 3 dB down there.
void expectCrossover(Chain& chain, double hz) {
    EXPECT_NEAR(chain.gainDbAt(hz, kFrontCentre, kFrontCentre), -3.01, 0.1) << hz << " Hz";
}

// The index is the speaker mode the file belongs to: 0 serves the chains that set no mode, and 2
// is used for headphones.
Key<std::wstring> tuningKey(uint32_t mode) { return QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(mode); }

TEST(BassManagement, CrossesOverToTheLfe) {
    Chain chain = managed(k5Point1);
    // The crossover is 80 Hz when nothing sets it, so 40 Hz lies an octave below. A second-order
    // Butterworth high-pass gives 0.25 / sqrt(1.0625) = 0.243 there, or -12.3 dB.
    EXPECT_NEAR(chain.gainDbAt(40, kFrontCentre, kFrontCentre), -12.3, 0.05);
    EXPECT_NEAR(chain.gainDbAt(40, kFrontCentre, kLowFrequency), -15.53, 0.05);
    EXPECT_NEAR(chain.gainDbAt(40, kLowFrequency, kLowFrequency), -7.7, 0.05);
    EXPECT_NEAR(chain.gainDbAt(40, kFrontLeft, kFrontLeft), 0, 0.001);

    // This switch lifts the redirected bass by 15 dB, from -15.53 to -0.53, and the LFE's own
    // signal from -7.7 to 9.47 dB.
    chain.set(PKEY_QV_BassMgmt_4, true);
    EXPECT_NEAR(chain.gainDbAt(40, kBackLeft, kLowFrequency), -0.53, 0.05);
    EXPECT_NEAR(chain.gainDbAt(40, kLowFrequency, kLowFrequency), 9.47, 0.05);
}

TEST(BassManagement, TreatsTheLastSpeakersLikeTheOthers) {
    // The back centre shares a position of the core with the left side speaker.
    for (const auto& [mask, slot] : {std::pair{kMask6Point1, kBackCentre},
                                     {kMask6Point1Side, kBackCentre},
                                     {kMask5Point1Side, kSideLeft},
                                     {kMask7Point1, kSideRight}}) {
        SCOPED_TRACE(testing::Message() << std::hex << mask);
        // Channels follow the order of the mask's bits, so the index is the number of speakers
        // below this one. The left side speaker of 5.1 with sides has four below it and is channel
        // 4.
        const size_t channel = std::popcount(mask & (speakerBit(slot) - 1));
        Chain chain = managed(layout(mask, kRate));
        EXPECT_NEAR(chain.gainDbAt(40, channel, channel), -12.3, 0.05);
        EXPECT_NEAR(chain.gainDbAt(40, channel, kLowFrequency), -15.53, 0.05);

        // Named as full range, the same speaker must play flat and send nothing to the LFE.
        chain.set(kFullRangeSpeakersKey, kMaskStereo | speakerBit(slot));
        EXPECT_NEAR(chain.gainDbAt(40, channel, channel), 0, 0.001);
        EXPECT_LT(chain.gainDbAt(40, channel, kLowFrequency), -100);
    }
}

TEST(BassManagement, UsesTheFrontPairWhereThereIsNoLfeSpeaker) {
    Chain quad = managed(layout(kMaskQuad, kRate));
    // Back channel 2 is on the left, yet its bass is measured in the right front: it goes to both
    // fronts, 10.5 dB above the level an LFE would get.
    EXPECT_NEAR(quad.gainDbAt(40, 2, 1), -15.53 + 10.5, 0.05);

    // The stream has an LFE channel but the endpoint has no speaker for it, so that channel's
    // signal must move to the fronts and leave silence behind.
    Chain onStereoSpeakers = managed(k5Point1, {{kPhysicalSpeakersKey, kMaskStereo}});
    EXPECT_NEAR(onStereoSpeakers.gainDbAt(40, kLowFrequency, kFrontLeft), -7.7 + 10.5, 0.05);
    EXPECT_LT(onStereoSpeakers.gainDbAt(40, kLowFrequency, kLowFrequency), -200);

    Chain headphones({EFXNODE_ORIM_BASSMGMT}, k5Point1, {{QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones}});
    EXPECT_NEAR(headphones.gainDbAt(40, kLowFrequency, kFrontRight), -7.7 + 10.5, 0.05) << "forced on";
}

// Two keys hold a crossover, and the endpoint switch decides which one counts. With it on, the
// entry for the current mode, index 0, applies: the 90 Hz of index 1 and the later 5 Hz of the
// plain key change nothing.
TEST(BassManagement, TheMasterSwitchTakesTheCrossoverFromTheSpeakerMode) {
    Chain chain = managed(k5Point1, {{PKEY_QV_BassMgmt_2, 60.0f}, {PKEY_QV_BassMgmt_8.at<float>(0), 150.0f}});
    expectCrossover(chain, 60);
    chain.set(PKEY_QV_EndpointBass, true);
    expectCrossover(chain, 150);
    chain.set({{PKEY_QV_BassMgmt_8.at<float>(0), 200.0f}, {PKEY_QV_BassMgmt_8.at<float>(1), 90.0f}});
    expectCrossover(chain, 200);
    chain.set(PKEY_QV_BassMgmt_2, 5.0f);
    expectCrossover(chain, 200);
}

TEST(BassManagement, ReadsItsTuningFile) {
    const TempFolder folder;
    // A section starts at a line that begins with "bass", so "bassline" counts too, and ends at a
    // blank line. Values before or after it are skipped, the last usable number wins over "nan"
    // and "x", and a file without the section leaves the default of 80 Hz.
    const std::pair<const char*, double> files[] = {
        {"bass\ncrossover 120", 120},
        {"crossover 50\nbass\r\ncrossover 60\r\n\r\ncrossover 70\n", 60},
        {"bass\ncrossover 60\n\nbassline\ncrossover 200\ncrossover nan\ncrossover x\n", 200},
        {"treble\ncrossover 300\n", 80},
    };
    for (const auto& [text, hz] : files) {
        Chain chain = managed(k5Point1, {{tuningKey(0), folder.write("bass.txt", text).wstring()}});
        expectCrossover(chain, hz);
    }

    Chain chain = managed(k5Point1);
    chain.set(tuningKey(0), folder.write("later.txt", "bass\ncrossover 140\n").wstring());
    expectCrossover(chain, 140);
    // A path whose file name alone has 250 characters is not taken, and the 140 Hz of the file
    // before stays in force.
    chain.set(tuningKey(0), folder.write(std::string(250, 'x'), "bass\ncrossover 50\n").wstring());
    expectCrossover(chain, 140);
}

/// The levels of a 50 Hz tone and of its second harmonic, against the input.
std::pair<double, double> virtualBassDb(Chain& chain) {
    // Only the second half of the one-second output is measured, after the start of the tone has
    // died away.
    const Signal output = tail(chain.process(Audio(2, sine(50, kRate, kRate, 0.25)))[1], kRate / 2);
    return {toneDb(output, 50, kRate) - toDb(0.25), toneDb(output, 100, kRate) - toDb(0.25)};
}

TEST(VirtualBass, AddsHarmonicsEvenIfTheEndpointHasAnLfeThatTheStreamLacks) {
    Chain chain = managed(stereo(kRate), {{PKEY_QV_BassMgmt_3, true}, {kPhysicalSpeakersKey, kMask5Point1}});
    const auto [fundamental, second] = virtualBassDb(chain);
    EXPECT_NEAR(fundamental, 5.2, 0.3);
    EXPECT_NEAR(second, -12.3, 0.3);

    // Virtual bass needs a stereo stream here: after a relock to mono the samples must pass
    // untouched.
    chain.relock(mono(kRate));
    const Audio input = noiseAudio(1, 4096);
    EXPECT_EQ(chain.processAligned(input), input);
}

// Three sources compete. With no mode set the key's 25 counts, in stereo mode the shared file
// does, and in headphone mode that mode's own file.
TEST(VirtualBass, TakesItsLevelFromTheKeyOrTheModesFile) {
    const TempFolder folder;
    Chain chain = managed(
        stereo(kRate), {{PKEY_QV_BassMgmt_3, true},
                        {PKEY_QV_BassMgmt_5, 25.0f},
                        {PKEY_QV_SharedTuning, folder.write("shared.txt", "bass\nboostlevel 12\n").wstring()},
                        {tuningKey(2), folder.write("phones.txt", "bass\nvirtuallevel 50\n").wstring()}});
    // The harmonics' gains are 0.18, 0.54 and 0.36.
    const double quarter = virtualBassDb(chain).second;
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo);
    // The ratios follow from the gains: 0.54 / 0.18 = 3 and 0.36 / 0.18 = 2. Comparing with the
    // first reading cancels whatever else shapes the harmonic.
    EXPECT_NEAR(virtualBassDb(chain).second - quarter, toDb(3), 0.1);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones);
    EXPECT_NEAR(virtualBassDb(chain).second - quarter, toDb(2), 0.1);
}

TEST(VirtualBass, FadesOutWithoutAClick) {
    Chain chain = managed(stereo(kRate), {{PKEY_QV_BassMgmt_3, true}});
    const Audio input(2, sine(50, kRate, kRate / 2, 0.25));
    chain.process(input);
    chain.set(PKEY_QV_BassMgmt_3, false);
    const Signal output = chain.process(input)[0];
    // The two ranges are one sample apart, so this is the largest step in the output. The input
    // tone itself moves by at most 0.25 * 2 * pi * 50 / 48000 = 0.0016 per sample, while a hard
    // switch would jump much further.
    EXPECT_LT(maxDifference(tail(output, output.size() - 1), slice(output, 0, output.size() - 1)), 0.01);
    EXPECT_NEAR(chain.gainDbAt(50), 0, 0.001);
}

TEST(VirtualBass, ComesOnAgainInSilenceWithoutTheBassThatWentBefore) {
    // The management runs throughout, so the module's gate never closes: the core clears on its own.
    Chain chain = managed(stereo(kRate), {{PKEY_QV_BassMgmt_3, true}});
    const Audio tone(2, sine(50, kRate, kRate / 2, 0.25));
    chain.process(tone);
    chain.set(PKEY_QV_BassMgmt_3, false);
    // The tone keeps playing while the effect is off, so neither this bass nor that from before
    // may be heard when it returns in silence.
    chain.process(tone);
    chain.settle(0.3);
    chain.set(PKEY_QV_BassMgmt_3, true);
    // Its filters' guard against denormals, raised by the level control, comes to about -90 dBFS.
    EXPECT_LT(toDb(peak(interleave(chain.process(Audio(2, Signal(kRate / 4)))))), -85);
}

}  // namespace
}  // namespace qvapo::test
