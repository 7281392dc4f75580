#include <gtest/gtest.h>

#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

constexpr Format kSurround = layout(kMask5Point1, 48000);

Chain framed(Format format, int32_t strength, Settings settings = {}) {
    settings.insert(settings.end(), {{QVPKEY_Vantrix_Enable, true}, {QVPKEY_Vantrix_Strength, strength}});
    return Chain({EFXNODE_VANTRIX}, format, settings);
}

Chain direct(Format format, float strength, const std::vector<ModuleId>& modules = {EFXNODE_ORIM_VANTRIX}) {
    return Chain(modules, format,
                 {{QVPKEY_ORIM_Vantrix_Enable, true}, {QVPKEY_ORIM_Vantrix_Strength, strength}});
}

/// How much louder a tone from silence on the front pair is 10 to 40 ms after its start than 2 s later.
double onsetDb(Chain chain, double hz) {
    const auto [rate, channels] = std::pair{chain.formats().input.sampleRate, chain.formats().input.channels};
    Audio input(channels, Signal(size_t{rate} * 21 / 10));
    input[0] = input[1] = sine(hz, rate, input[0].size(), 0.1);
    chain.settle();
    const Signal output = chain.processAligned(input)[0];
    const auto levelAt = [&](size_t ms) { return rmsDb(slice(output, ms * rate / 1000, 30 * rate / 1000)); };
    return levelAt(10) - levelAt(2010);
}

void expectShelves(Chain& chain, size_t channel, double lowDb, double midDb, double highDb) {
    for (const auto& [hz, db] : {std::pair{50, lowDb}, {1000, midDb}, {15000, highDb}})
        EXPECT_NEAR(chain.gainDbAt(hz, channel, channel), db, 0.1) << hz << " Hz in channel " << channel;
}

TEST(FramedRestoration, ShelvesAllButTheLfeAndDelaysEverySpeakerByAStep) {
    Chain chain = framed(kSurround, 100);
    const Audio input = noiseAudio(6, 9600, 0.1);
    const Audio output = chain.processAligned(input);
    EXPECT_EQ(output[kLowFrequency], delayed(input[kLowFrequency], 128));
    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ(delayOf(output[c], input[c], 256), 128u) << c;

    // Neither of these feeds the detector, and at rest the overlapping frames add up to the input.
    expectShelves(chain, kBackLeft, 4.64, 0.80, 5.05);
    expectShelves(chain, kFrontCentre, 4.64, 0.80, 5.05);
}

TEST(FramedRestoration, LiftsOnsetsAtEveryRate) {
    for (const uint32_t rate : {44100, 48000})
        EXPECT_NEAR(onsetDb(framed(stereo(rate), 100), 60), 5, 0.5) << rate;
    EXPECT_GT(onsetDb(framed(stereo(48000), 100), 12000), 2.5);
    EXPECT_LT(onsetDb(framed(stereo(48000), 0), 60), onsetDb(framed(stereo(48000), 100), 60) - 1);

    // The time constants count steps, so at the high rates the boost is over sooner.
    for (const uint32_t rate : {96000, 192000})
        EXPECT_GT(onsetDb(framed(stereo(rate), 100), 60), 1.5) << rate;
}

TEST(FramedRestoration, HoldsEachBoostAtItsCapAndReleasesItAtItsBandsOwnRate) {
    // A burst of bass and treble two steps long on the front pair, and a probe at DC and at the Nyquist
    // frequency in the centre, which does not feed the detector: the low shelf has gain gA^2 at DC and 1 at
    // the Nyquist frequency, the high shelf 1 and gB. Strength 50 maps to 0.4, 0.054054 of the way from the
    // second tuning curve to the third, so gA = 4 x 0.158041 dA + 1 and gB = 4 x 0.622824 dB + 1, and the
    // boosts fall by 0.049131 and 0.176471 of the way each step.
    constexpr size_t kStep = 128, kQuiet = 400, kBurst = 2;
    constexpr double kLowDepth = 0.158041, kHighDepth = 0.622824, kLowRelease = 0.049131,
                     kHighRelease = 0.176471;
    Audio input(6, Signal((kQuiet + 100) * kStep));
    const Signal burst = mixed(sine(60, 48000, kBurst * kStep, 0.4), sine(12000, 48000, kBurst * kStep, 0.4));
    for (const size_t c : {kFrontLeft, kFrontRight})
        std::ranges::copy(burst, input[c].begin() + kQuiet * kStep);
    for (size_t i = 0; i < input[kFrontCentre].size(); ++i)
        input[kFrontCentre][i] = i % 2 == 0 ? 0.1f : 0.0f;
    const Signal centre = framed(kSurround, 50).processAligned(input)[kFrontCentre];

    const auto probe = [&](int step) {
        double dc = 0, nyquist = 0;
        for (size_t i = (kQuiet + step) * kStep; i < (kQuiet + step + 1) * kStep; ++i) {
            dc += centre[i];
            nyquist += i % 2 == 0 ? centre[i] : -centre[i];
        }
        return std::pair{dc, std::abs(nyquist)};
    };
    const auto [dcAtRest, nyquistAtRest] = probe(-10);
    const auto lowBoost = [&](int step) {
        return (std::sqrt(probe(step).first / dcAtRest) - 1) / (4 * kLowDepth);
    };
    const auto highBoost = [&](int step) {
        return (probe(step).second / nyquistAtRest - 1) / (4 * kHighDepth);
    };

    // The low shelf's slow poles smear its DC gain over the frame, so its boost reads some 12% short.
    EXPECT_NEAR(highBoost(1), 0.5, 0.01);
    EXPECT_NEAR(lowBoost(2), 0.46, 0.04);
    // The low level falls slowly, so its boost holds until the burst reaches the older levels five steps on.
    EXPECT_GT(lowBoost(4), 0.98 * lowBoost(2));
    EXPECT_NEAR(lowBoost(30) / lowBoost(20), std::pow(1 - kLowRelease, 10), 0.01);
    EXPECT_NEAR(highBoost(10) / highBoost(5), std::pow(1 - kHighRelease, 5), 0.01);
}

TEST(FramedRestoration, TakesOnlyPercentagesAsStrengthAndCeiling) {
    const Audio input = noiseAudio(2, 4800, 0.1);
    const auto sound = [&](int32_t strength, int32_t ceiling) {
        return framed(stereo(48000), strength, {{QVPKEY_Vantrix_MaxStrength, ceiling}}).process(input);
    };
    EXPECT_NE(sound(50, 0), sound(40, 0));
    EXPECT_EQ(sound(50, 40), sound(40, 0));
    EXPECT_EQ(sound(150, 150), sound(50, 100));
    EXPECT_EQ(sound(-1, -1), sound(50, 100));
}

TEST(FramedRestoration, PassesRatesItHasNoTablesForAndRecoversFromThem) {
    const Audio input = noiseAudio(2, 4800, 0.1);
    Chain chain = framed(stereo(48000), 100);
    const Audio processed = chain.process(input);
    for (const uint32_t rate : {22050, 88200, 176400}) {
        chain.relock(stereo(rate));
        EXPECT_EQ(chain.processAligned(input), input) << rate;
    }
    chain.relock(stereo(48000));
    EXPECT_EQ(chain.process(input), processed);
}

TEST(FramedRestoration, SendsMonoThroughBothFrontStages) {
    Chain chain = framed(mono(48000), 100);
    const Audio input = noiseAudio(1, 9600, 0.1);
    EXPECT_EQ(delayOf(chain.processAligned(input)[0], input[0], 512), 256u);
    EXPECT_NEAR(chain.gainDbAt(1000, 0, 0, 0.001), 2 * 0.80, 0.1);
}

TEST(DynamicRestoration, ShelvesTheSurroundsAndRestsTheFrontsNearThem) {
    Chain chain = direct(kSurround, 0.65f);
    expectShelves(chain, kBackLeft, 4.09, 1.01, 3.65);
    EXPECT_NEAR(chain.gainDbAt(50, kLowFrequency, kLowFrequency), 0, 0.001);

    // At the ends of the spectrum both have 0.96 x 1.1 times the shelves' 3.77 and 3.23 dB.
    EXPECT_NEAR(chain.gainDbAt(20, kFrontCentre, kFrontCentre, 0.001), 4.2, 0.1);
    EXPECT_NEAR(chain.gainDbAt(23000, kFrontCentre, kFrontCentre, 0.001), 3.7, 0.1);
}

TEST(DynamicRestoration, LiftsOnsetsInBothBands) {
    for (const Format format : {stereo(48000), stereo(44100), kSurround}) {
        for (const auto& [hz, db] : {std::pair{60, 5.0}, {12000, 4.5}})
            EXPECT_NEAR(onsetDb(direct(format, 1.0f), hz), db, 0.5) << hz << " Hz, " << format.channels;
    }
}

TEST(DynamicRestoration, IsOnlyALevelWhileOffOrWithoutStrength) {
    const Audio input = noiseAudio(6, 4800, 0.1);
    for (const engine::Property& change :
         Settings{{QVPKEY_ORIM_Vantrix_Enable, false}, {QVPKEY_ORIM_Vantrix_Strength, 0.0f}}) {
        Chain chain = direct(kSurround, 1.0f);
        chain.settle();
        chain.set({change, {QVPKEY_ORIM_Vantrix_Level, -6.0f}});
        chain.settle();
        EXPECT_LT(
            maxDifference(interleave(chain.processAligned(input)), scaled(interleave(input), fromDb(-6))),
            1e-6);
    }
}

TEST(DynamicRestoration, GivesTheUpperBandTheGainAtWhichTheMainOneEnds) {
    Chain chain = direct(layout(kMask5Point1, 96000), 0.65f,
                         {EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_VANTRIX, EFXNODE_ORIM_BANDCOMBINE});
    chain.set(QVPKEY_ORIM_Vantrix_Level, -6.0f);
    for (const size_t c : {kFrontLeft, kLowFrequency, kBackRight})
        EXPECT_NEAR(chain.gainDbAt(36000, c, c), c == kLowFrequency ? -6 : 3.7 - 6, 0.1) << c;
}

}  // namespace
}  // namespace qvapo::test
