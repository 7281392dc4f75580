/*
 * Runs two channels of noise through the beam core in blocks of 128 frames, expecting an exact
 * copy while it is off and, once it is on, the second input alone, delayed, on the first output.
 */
#include "DSP/LumoDSP/VoiceCapture/MicBeam.h"

#include <gtest/gtest.h>

#include "DSP/Primitives/ChannelLayout.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

TEST(MicBeam, GathersShortBlocksIntoHopsAndCopiesWhileOff) {
    constexpr size_t kBlock = 128, kFrames = 2048;
    MicBeamWeights secondOnly{};
    secondOnly[1].re.fill(1);
    // An imaginary part at bin 0 must leave no trace in the output.
    secondOnly[1].im[0] = 1;
    MicBeamState state;
    micbeam_init(state, {.inLayout = DSP_LAYOUT_TWO_CHANNELS, .blockFrames = kBlock},
                 {.weights = &secondOnly});

    Audio input = noiseAudio(2, kFrames);
    const auto run = [&] {
        // Starts out as other noise, so that frames left unwritten would show in the comparison.
        Audio output = noiseAudio(2, kFrames, 1, 9);
        for (size_t at = 0; at < kFrames; at += kBlock)
            micbeam_process(state,
                            {.in = {&input[0][at], &input[1][at]}, .out = {&output[0][at], &output[1][at]}});
        return output;
    };
    // In range, yet 0.5 does not switch the core on: the run below still copies.
    EXPECT_EQ(micbeam_set_param(state, MICBEAM_ENABLE, 0.5f), CORE_OK);
    EXPECT_EQ(micbeam_set_param(state, MICBEAM_ENABLE, 1.5f), CORE_OUT_OF_RANGE);
    EXPECT_EQ(micbeam_set_param(state, 1, 1), CORE_BAD_INDEX);
    EXPECT_EQ(run(), input);

    micbeam_set_param(state, MICBEAM_ENABLE, 1);
    const Audio output = run();
    EXPECT_LT(maxDifference(output[0], delayed(input[1], kMicBeamBins - kBlock)), 1e-5);
    EXPECT_EQ(peak(output[1]), 0);
}

}  // namespace
}  // namespace qvapo::test
