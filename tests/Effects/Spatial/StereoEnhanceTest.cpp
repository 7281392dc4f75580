/*
 * Measures the stereo enhancer inside a test chain, mostly as gains at single frequencies.
 * Settings arrive as keys and as tuning files when the chain is built, then as key changes on the
 * running chain, so both starting values and live updates are covered. Where one frequency
 * isolates a few terms of the mix, the expected gain is worked out from them.
 */
#include <gtest/gtest.h>

#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

constexpr auto kOn = PKEY_QV_StereoEnhance_2.at<bool>(0);
constexpr auto kHfBoost = PKEY_QV_StereoEnhance_2.at<float>(1);
constexpr auto kOrigLevel = PKEY_QV_StereoEnhance_2.at<float>(3);

TEST(StereoEnhance, WidensStereoAndNothingElse) {
    Chain chain({EFXNODE_ORIM_STEREO_ENHANCE}, stereo(48000), {{kOn, true}});
    for (const size_t side : {0, 1}) {
        EXPECT_NEAR(chain.gainDbAt(1000, side, side), 4.61, 0.05);
        EXPECT_NEAR(chain.gainDbAt(1000, side, 1 - side), -4.75, 0.05);
    }
    // On 5.1 the output has to equal the input bit for bit, hence EXPECT_EQ on noise and no
    // tolerance.
    chain.relock(layout(kMask5Point1, 48000));
    const Audio input = noiseAudio(6, 2048);
    EXPECT_EQ(chain.processAligned(input), input);
}

TEST(StereoEnhance, TheStereoSpeakerModeForcesItOn) {
    Chain chain({EFXNODE_ORIM_STEREO_ENHANCE}, stereo(48000));
    EXPECT_NEAR(chain.gainDbAt(1000), 0, 0.001);
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo);
    EXPECT_NEAR(chain.gainDbAt(1000), 4.61, 0.05);
}

TEST(StereoEnhance, LaterFilesOverrideEarlierOnesAndTheKeys) {
    const TempFolder folder;
    const auto first =
        folder.write("first.txt", "stereoenhance\nHFBoost 0\nBinauralLevel 0\nOrigLevel 0.1\n");
    // The 0.5 expected below comes from the stereoenhX section. It has to beat the 0.9 key, the
    // first file's 0.1 and the 1 in this file's later section.
    const auto second = folder.write("second.txt",
                                     "stereoenhX\nOrigLevel 0.5\nHFBoost 1.5\nBinauralLevel nan\n\n"
                                     "stereoenhance\nOrigLevel 1\n");
    Chain chain({EFXNODE_ORIM_STEREO_ENHANCE}, stereo(48000),
                {{kOn, true},
                 {kOrigLevel, 0.9f},
                 {PKEY_QV_StereoEnhance_1.at<std::wstring>(0), first.wstring()},
                 {PKEY_QV_SharedTuning, second.wstring()}});
    // Far above the two band-passes and the 600 Hz high-pass, a channel is its original level times
    // itself and its high-passed copy. The second file's HFBoost replaces the first one's, and the core
    // refuses it, keeping the 0.8 that it starts with.
    EXPECT_NEAR(chain.gainDbAt(23000), toDb(0.5 * (1 + 0.8)), 0.02);
    // A key set on the running chain beats the files: 0.25 * 1.8 = 0.45, about -6.9 dB, where 0.5
    // gave -0.9 dB.
    chain.set(kOrigLevel, 0.25f);
    EXPECT_NEAR(chain.gainDbAt(23000), toDb(0.25 * (1 + 0.8)), 0.02);
    chain.set(kHfBoost, 0.5f);
    EXPECT_NEAR(chain.gainDbAt(23000), toDb(0.25 * (1 + 0.5)), 0.02);
    // This value is refused too, and the last accepted one, 0.5, stays in force, not the starting
    // 0.8.
    chain.set(kHfBoost, 1.5f);
    EXPECT_NEAR(chain.gainDbAt(23000), toDb(0.25 * (1 + 0.5)), 0.02);
}

}  // namespace
}  // namespace qvapo::test
