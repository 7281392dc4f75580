/*
 * Sets band levels on the equaliser, in hundredths of a decibel, and measures the gain that
 * results at the band centres. Levels that are tiny or out of range must leave the input exactly
 * as it was. Other tests change the speakers or the levels on a running chain, where each change
 * acts on the filter state that earlier calls left behind.
 */
#include <gtest/gtest.h>

#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

// Band centres double from 31.25 Hz, so band 5 is 31.25 x 32 = 1000 Hz.
constexpr size_t k1kHz = 5;

Key<int32_t> levelKey(size_t band) { return QVPKEY_EQ_BandLevel.at<int32_t>(kFirstBandLevelId + band); }

Chain equaliser(Format format, Settings settings) {
    settings.push_back({QVPKEY_EQ_Enable, true});
    return Chain({EFXNODE_EQ}, format, settings);
}

TEST(MultibandEq, RaisesOneBandAndHoldsItsNeighboursDown) {
    for (const uint32_t rate : {48000, 44100, 96000}) {
        Chain chain = equaliser(stereo(rate), {{levelKey(k1kHz), 1200}});
        EXPECT_NEAR(chain.gainDbAt(1000), 11.41, 0.25) << rate;
        EXPECT_NEAR(chain.gainDbAt(500), 0.59, 0.25) << rate;
    }
}

TEST(MultibandEq, MeetsACurveWhoseBandsOverlap) {
    constexpr int32_t kLevels[] = {600, 600, 600, 300, 0, -300, -600, -300, 0, 300};
    Chain chain = equaliser(stereo(48000), {});
    for (size_t band = 0; band < std::size(kLevels); ++band)
        chain.set(levelKey(band), kLevels[band]);
    chain.settle(0.5);
    const Signal response = chain.impulseResponse(16384, 1)[1];
    for (size_t band = 0; band < std::size(kLevels); ++band)
        EXPECT_NEAR(responseDbAt(response, 31.25 * (1 << band), 48000), kLevels[band] / 100.0, 1.0) << band;
}

TEST(MultibandEq, IsFlatForSmallLevelsAndIgnoresImpossibleOnes) {
    const Audio input = noiseAudio(2, 4800, 0.1);
    // Levels of 50 are half a decibel and those of 80000 are 800 dB. INT32_MIN has no positive
    // counterpart in 32 bits, so a range check must not rely on negating it.
    for (const Settings& settings : {Settings{{levelKey(3), 50}, {levelKey(4), -50}},
                                     {{levelKey(3), 80000}, {PKEY_QV_MultiBandEQ_1, 80000}},
                                     {{levelKey(3), -80000}, {levelKey(4), -80000}},
                                     {{levelKey(3), INT32_MIN}, {PKEY_QV_MultiBandEQ_1, -100000}}})
        EXPECT_EQ(equaliser(stereo(48000), settings).processAligned(input), input);
}

TEST(MultibandEq, WorksOnTheSpeakersThatTheEndpointHas) {
    const struct {
        // Side speakers at the endpoint still count for the back channels of the stream, and a
        // mask of 0 leaves every channel alone.
        uint32_t speakers;
        bool frontOnly;
        uint32_t processed;
    } cases[] = {{kMaskQuad, false, kMaskQuad},
                 {kMask5Point1Side, false, kMask5Point1},
                 {kMask5Point1, true, kMaskStereo},
                 {0, false, 0}};
    Chain chain =
        equaliser(layout(kMask5Point1, 48000), {{PKEY_QV_MultiBandEQ_1, -600}, {levelKey(k1kHz), 1200}});
    const Audio input(6, sine(1000, 48000, 24000, 0.1));
    for (const auto& [speakers, frontOnly, processed] : cases) {
        chain.set({{kPhysicalSpeakersKey, speakers}, {PKEY_QV_SharedEnable, frontOnly}});
        const Audio output = chain.process(input);
        for (size_t c = 0; c < input.size(); ++c) {
            // The LFE takes the overall -6 dB but not the band's boost; the other processed
            // channels get both, 5.41 dB in all.
            const double expected = !(processed & speakerBit(c)) ? 0 : c == kLowFrequency ? -6 : 11.41 - 6;
            EXPECT_NEAR(toneDb(tail(output[c], 4800), 1000, 48000) + 20, expected, 0.1)
                << speakers << ' ' << c;
        }
    }
}

TEST(MultibandEq, ChangesWithoutAClick) {
    Chain chain = equaliser(stereo(48000), {});
    // 14400 frames hold exactly 300 periods, so the second pass joins the first without a break of
    // its own, and energy above 4 kHz would come from the change of levels.
    const Audio input(2, sine(1000, 48000, 14400, 0.1, 1.5));
    chain.process(input);
    chain.set({{levelKey(k1kHz), 1200}, {PKEY_QV_MultiBandEQ_1, -1200}});
    const Signal output = chain.process(input)[0];
    EXPECT_LT(bandLevelDb(slice(output, 0, 2048), 4000, 20000, 48000), -75);
    EXPECT_NEAR(toneDb(tail(output, 2400), 1000, 48000), -20 + 11.41 - 12, 0.25);
}

}  // namespace
}  // namespace qvapo::test
