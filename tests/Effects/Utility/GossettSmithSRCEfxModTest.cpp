#include <gtest/gtest.h>

#include "Module/Keys/UtilityKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

Chain lowPass(Format format, bool on = true) {
    return Chain({EFXMOD_GOSSETT_SMITH_SRC}, format, {{PKEY_QV_GossettSmithSRC_1, on}});
}

TEST(GossettSmithSRC, IsALinearPhaseLowPassAtEachRate) {
    // The centre tap and its neighbours that each rate's low-pass aims at. The tables are designed to meet
    // these figures: the peaks within 5%, and the neighbours, which set the curvature of the main lobe and
    // with it how far the pass band reaches, within 10%.
    for (const auto& [rate, delay, tap, neighbour] : {std::tuple{44100u, 12u, 0.91296, 0.03068},
                                                      {48000, 10, 0.85278, 0.08832},
                                                      {96000, 18, 0.443005, 0.302906},
                                                      {192000, 32, 0.216361, 0.0}}) {
        SCOPED_TRACE(rate);
        const Signal h = lowPass(stereo(rate)).impulseResponse(128, 1)[1];
        EXPECT_EQ(h[delay], peak(h));
        EXPECT_NEAR(h[delay], tap, 0.05 * tap);
        if (neighbour != 0) {
            EXPECT_NEAR(h[delay - 1], neighbour, 0.1 * neighbour);
        }
        for (size_t i = 1; i <= delay; ++i)
            EXPECT_NEAR(h[delay - i], h[delay + i], 1e-6);

        const double dcDb = responseDbAt(h, 0, rate);
        EXPECT_NEAR(responseDbAt(h, 16000, rate), dcDb, 0.1);
        EXPECT_GT(responseDbAt(h, 20500, rate), dcDb - 3);
        EXPECT_LT(responseDbAt(h, 21000, rate), dcDb - 3);
    }
    EXPECT_NEAR(lowPass(stereo(48000)).gainDbAt(1000), -0.31, 0.15);
    EXPECT_NEAR(lowPass(mono(48000)).gainDbAt(1000), -0.31, 0.15);
    EXPECT_LT(lowPass(stereo(192000)).gainDbAt(25000), -20);
}

TEST(GossettSmithSRC, FiltersTheFrontPairAndHoldsTheRestBackAsLongAndLeavesOtherRatesAlone) {
    Audio input = noiseAudio(3, 4800);
    for (const auto& [rate, delay] : {std::pair{44100u, 12u}, {48000, 10}, {96000, 18}, {192000, 32}}) {
        const Audio output = lowPass(layout(kMask3Point0, rate)).processAligned(input);
        EXPECT_NE(output[0], delayed(input[0], delay)) << rate;
        EXPECT_EQ(output[2], delayed(input[2], delay)) << rate;
    }
    EXPECT_EQ(lowPass(layout(kMask3Point0, 32000)).processAligned(input), input);
    EXPECT_EQ(lowPass(layout(kMask3Point0, 48000), false).processAligned(input), input);
}

}  // namespace
}  // namespace qvapo::test
