/*
 * Tests the building blocks of the reverb one by one: sample counts, delay lines, the filter, the
 * diffuser and the modulated delay. Expected values are worked out by hand or by a plain reference
 * calculation. Signals pass through in blocks of kBlock frames, and the blocks keep their state
 * from one call to the next.
 */
#include "Effects/VoiceEffects/Reverb/ReverbBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Effects/VoiceEffects/Reverb/SampleCounts.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBlock = kReverbBlockFrames;

/// A block with exactly the memory that it asks for, so that a sanitizer sees any overrun.
template <class Block>
struct LaidOut : Block {
    // The first Layout call has no memory and only adds up what is needed; the second hands out
    // the real pieces. Both must ask for the same amounts, and the memory may not be resized
    // afterwards.
    explicit LaidOut(uint32_t rate) {
        ReverbLayout measure;
        this->Layout(rate, measure);
        memory.resize(measure.size());
        ReverbLayout layout(memory);
        this->Layout(rate, layout);
    }

    Signal memory;
};

TEST(ReverbBlocks, SampleCountsAndPrimes) {
    // Fractions are dropped towards zero, so 23831.64 gives 23831, but a whole odd number goes to
    // the even one below: 3 gives 2, while 4 stays 4.
    for (const auto& [samples, count] : {std::pair{2.9f, 2},
                                         {3.0f, 2},
                                         {4.0f, 4},
                                         {11025.0f, 11024},
                                         {0.5404f * 44100, 23831},
                                         {-2.9f, -2},
                                         {0.0f, 0}})
        EXPECT_EQ(toSampleCount(samples), count) << samples;
    // The two line lengths are primes near the same duration at each rate: 967 / 44100 and 1051 /
    // 48000 are both about 21.9 ms.
    for (const auto& [rate, length] :
         {std::pair{44100u, 967u + 311}, {48000, 1051 + 337}, {96000, 2111 + 677}})
        EXPECT_EQ(LaidOut<CFloatDiffuser>(rate).memory.size(), length) << rate;
}

TEST(ReverbBlocks, ARampRunsOnAcrossTheEndOfALine) {
    Signal memory(8), out(6);
    ReverbLayout layout(memory);
    const ReverbDelayLine line(layout, 8);
    ScaleIntoDelayLine(line, 5, ramp(6).data(), 2, 6);
    // The ramp counts from 1. Doubled and written from index 5, its first three values fill the
    // end of the line and the rest continue at index 0.
    EXPECT_EQ(memory, Signal({8, 10, 12, 0, 0, 2, 4, 6}));
    ScaleRampFromDelayLine(out.data(), line, 5, {1, 1}, 6);
    MixScaledRampFromDelayLine(out.data(), line, 5, {0, -0.5f}, 6);
    // The first gains run 1, 2, 3 and so on, the second 0, -0.5, -1. The third sample is 6 * 3 - 6
    // * 1 = 12, and the fourth, read after the wrap, 8 * 4 - 8 * 1.5 = 20.
    EXPECT_EQ(out, Signal({2, 6, 12, 20, 30, 42}));
}

TEST(ReverbBlocks, TheFilterFadesLinearlyFromOneDesignToAnother) {
    const ReverbFilterCoeffs lowPass{
        .gain = 0.5f, .a1 = 0.9f, .a2 = -0.2f, .b0 = 0.1f, .b1 = 0.15f, .b2 = 0.05f};
    const Signal input = noise(1024);
    Signal filtered(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const auto past = [i](const Signal& x, size_t by) { return i >= by ? x[i - by] : 0.0f; };
        // The gain of 0.5 is already multiplied into the b terms, and the a terms are added with
        // their own signs.
        filtered[i] = 0.05f * input[i] + 0.075f * past(input, 1) + 0.025f * past(input, 2) +
                      0.9f * past(filtered, 1) - 0.2f * past(filtered, 2);
    }

    CFloatFilter filter;
    // These coefficients pass the signal unchanged. The crossfade turns them into the low-pass by
    // its end, which the Run call afterwards relies on.
    ReverbFilterCoeffs current{.gain = 1, .b0 = 1};
    Signal output = input;
    for (uint32_t at = 0; at < Crossfade::kFrames; at += kBlock)
        filter.RunCrossfade(current, lowPass, &output[at], &output[at], kBlock, {Crossfade::kFrames - at});
    filter.Run(current, &output[512], &output[512], 512);
    // At sample 128 the result is three quarters input and one quarter filtered. The filter's
    // history must run from the first sample, or the output would differ once the fade is over.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(output[i], std::lerp(input[i], filtered[i], std::min(i / 512.0, 1.0)), 1e-5) << i;
}

TEST(ReverbBlocks, TheDiffuserIsAnAllPass) {
    LaidOut<CFloatDiffuser> diffuser(48000);
    // The response must be long enough for its tail to die away, since a cut tail would disturb
    // the level at single frequencies.
    Signal response = impulse(400 * kBlock);
    for (size_t at = 0; at < response.size(); at += kBlock)
        diffuser.Process(&response[at], kBlock);
    EXPECT_FLOAT_EQ(response[0], 0.49f);
    for (const double hz : {0, 123, 4567})
        EXPECT_NEAR(responseDbAt(response, hz, 48000), 0, 0.01) << hz;
}

TEST(ReverbBlocks, TheModulatedDelaySwingsBetweenOneSampleAndItsDepth) {
    // Of a ramp, the difference between input and output is the delay. The line wraps twice.
    for (const float depth : {0.0f, 1e-4f, 20.0f}) {
        LaidOut<CFloatPitch> pitch(256);
        const Signal input = ramp(20 * kBlock);
        Signal output(input.size());
        for (size_t at = 0; at < input.size(); at += kBlock)
            pitch.Process({.period = 1000, .depth = depth}, &input[at], &output[at], kBlock);
        for (size_t i = 0; i < input.size(); ++i) {
            // With a depth of 20 the delay is 1 at the start, 11 after 250 samples and 21 after
            // 500. The ramp begins at 1, so the zero in the empty line is the right value before
            // it.
            ASSERT_NEAR(input[i] - output[i], 1 + depth * (1 - std::cos(2 * M_PI * i / 1000)) / 2,
                        0.03 * depth + 1e-3)
                << depth << " at " << i;
        }
    }
}

}  // namespace
}  // namespace qvapo::test
