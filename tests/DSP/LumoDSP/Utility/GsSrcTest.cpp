/*
 * Feeds a 1 kHz sine through the rate converter in blocks of 64 and measures the settled end of
 * the output. In one mode the output block is fixed and the input used is read from
 * state.consumedFrames; in the other the input block is fixed and the converter writes the output
 * count into frames.
 */
#include <gtest/gtest.h>

#include "DSP/LumoDSP/Utility/GsSrcTables.h"
#include "Support/Distortion.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBlock = 64;

GsSrcState converter(gs_src_mode mode, uint32_t inputRate, uint32_t outputRate) {
    GsSrcState state;
    gs_src_init(state, kBlock, {mode, gs_src_table_for(inputRate), inputRate, outputRate, 1});
    return state;
}

void expectPureKilohertz(Samples output, double rate) {
    const Signal settled = tail(output, 24000);
    EXPECT_NEAR(dominantHz(settled, rate), 1000, 0.5);
    EXPECT_NEAR(toneDb(settled, 1000, rate), -0.5, 0.3);
    EXPECT_LT(distortionAndNoiseDb(settled, 1000, rate), -50);
}

TEST(GsSrc, FixedOutputConsumesInputAtTheRatioOfTheRates) {
    GsSrcState state = converter(GS_SRC_FIXED_OUTPUT, 44100, 48000);
    Signal input = sine(1000, 44100, 44100);
    Signal output(500 * kBlock);
    uint32_t frames = 60;  // a lead; from then on each call replaces what the one before has used
    for (size_t in = 0, out = 0; out < output.size(); out += kBlock) {
        const uint64_t before = state.consumedFrames;
        gs_src_process(frames, state, {.in = {&input[in]}, .out = {&output[out]}});
        in += std::exchange(frames, state.consumedFrames - before);
        // 64 output frames span 64 * 44100 / 48000 = 58.8 input frames, so a block takes 58 or 59.
        ASSERT_TRUE(frames == 58 || frames == 59) << frames;
    }
    expectPureKilohertz(output, 48000);
}

TEST(GsSrc, FixedInputMakesOutputAtTheRatioOfTheRates) {
    // The input is 735 * 64 = 47040 frames, and 47040 * 48000 / 44100 = 51200. The largest ratio
    // here is 96000 / 44100 = 2.18, so room for three times the input is enough.
    for (const auto& [from, to, expected] :
         {std::tuple{44100, 48000, 51200}, {48000, 44100, 43218}, {44100, 96000, 102400}}) {
        GsSrcState state = converter(GS_SRC_FIXED_INPUT, from, to);
        Signal input = sine(1000, from, 735 * kBlock);
        Signal output(3 * input.size());
        size_t made = 0;
        for (size_t in = 0; in < input.size(); in += kBlock) {
            uint32_t frames = 0;
            gs_src_process(frames, state, {.in = {&input[in]}, .out = {&output[made]}});
            made += frames;
        }
        EXPECT_NEAR(made, expected, 2) << from << " to " << to;
        expectPureKilohertz(Samples(output).first(made), to);
    }
}

}  // namespace
}  // namespace qvapo::test
