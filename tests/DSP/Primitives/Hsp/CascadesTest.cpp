/*
 * Compares the cascade routine, which filters several channels through chains of sections at once,
 * with plain section-by-section filtering. Both sides start from equal states and must agree
 * exactly over successive blocks, so output and carried history are tested together.
 */
#include "DSP/Primitives/Hsp/Cascades.h"

#include <gtest/gtest.h>

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "Support/Signals.h"

namespace qvapo::test {
namespace {

TEST(Cascades, GiveTheSamplesOfOneSectionAfterAnother) {
    constexpr uint32_t kFrames = 52;
    // Unequal depths, among them an empty chain, make channels run out of sections at different
    // points.
    constexpr size_t kDepths[] = {10, 3, 0, 1, 7, 10, 2};
    constexpr size_t kChannels = std::size(kDepths);

    std::array<std::array<CHspIIR2State, HspCascade::kMaxSections>, kChannels> wide;
    for (size_t c = 0; c < kChannels; ++c) {
        for (size_t k = 0; k < kDepths[c]; ++k)
            wide[c][k].SetPeakingEq(0.5f + 0.3f * c, 0.01f + 0.04f * k, 1.0f);
    }
    auto single = wide;

    for (uint32_t block = 0; block < 3; ++block) {
        Audio actual = noiseAudio(kChannels, kFrames, 1.0, block + 1);
        // Channels 0, 1 and 2 fall silent in turn, and the following blocks show whether the
        // history left behind matches too.
        actual[block] = Signal(kFrames);  // silence clears a channel's filters
        Audio expected = actual;

        std::array<HspCascade, kChannels> cascades;
        for (size_t c = 0; c < kChannels; ++c) {
            cascades[c] = {.samples = actual[c].data(), .count = kDepths[c]};
            for (size_t k = 0; k < kDepths[c]; ++k) {
                cascades[c].sections[k] = &wide[c][k];
                g_pHspSystem->ProcessIIR2InPlace(expected[c].data(), kFrames, single[c][k]);
            }
        }
        ProcessCascades(cascades, kFrames);
        EXPECT_EQ(actual, expected) << block;
    }
}

TEST(Cascades, ComeToRestWhenTheSignalIsMultipliedByZero) {
    CHspIIR2State section{.w1 = 1};
    section.SetPeakingEq(4, 0.02f, 2);
    // Negative samples times zero give -0.0, which has to count as silence although its sign bit
    // is set.
    Signal samples(8192, -0.0f);
    const HspCascade cascade{.samples = samples.data(), .sections = {&section}, .count = 1};
    ProcessCascades({&cascade, 1}, samples.size());
    EXPECT_EQ(std::pair(section.w1, section.w2), std::pair(0.0f, 0.0f));
}

}  // namespace
}  // namespace qvapo::test
