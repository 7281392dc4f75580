#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DSP/LumoDSP/EqDynamics/LimiterRefComponent.h"
#include "DSP/LumoDSP/EqDynamics/PeakLimiter.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBlock = 128;
constexpr size_t kDelay = 72;

Audio limitRef(Audio audio, uint32_t layoutCode = LIMITER_REF_STEREO) {
    limiter_ref_state state;
    limiter_ref_init(state, {layoutCode, 48000.0f, kBlock});
    for (size_t at = 0; at < audio[0].size(); at += kBlock) {
        std::vector<float*> channels;
        for (Signal& channel : audio)
            channels.push_back(&channel[at]);
        limiter_ref_process(state, channels);
    }
    return audio;
}

struct PeakLimiter {
    PeakLimiter() {
        peak_limiter_init(state,
                          {.outLayout = DSP_LAYOUT_STEREO, .sampleRate = 48000, .blockFrames = kBlock});
    }

    Audio process(Audio input) {
        Audio output(input.size(), Signal(input[0].size()));
        for (size_t at = 0; at < input[0].size(); at += kBlock) {
            band_table io;
            for (size_t c = 0; c < input.size(); ++c) {
                io.in[c] = &input[c][at];
                io.out[c] = &output[c][at];
            }
            peak_limiter_process(state, io);
        }
        return output;
    }

    float get(uint32_t index) {
        float value = -1.0f;
        EXPECT_EQ(peak_limiter_get_param(value, state, index), CORE_OK);
        return value;
    }

    peak_limiter_state state;
};

/// The gain in dB that each limiter gives a quiet channel when its neighbour has one spike, by input frame.
std::vector<Signal> gainsAroundSpike(size_t at, float height) {
    constexpr size_t kFrames = 600 * kBlock;
    const Audio input{impulse(kFrames, at, height), Signal(kFrames, 0.5f)};
    std::vector<Signal> gains;
    for (const Audio& output : {limitRef(input), PeakLimiter().process(input)}) {
        Signal& gain = gains.emplace_back(tail(output[1], kFrames - kDelay));
        for (float& x : gain)
            x = static_cast<float>(toDb(2.0 * x));
    }
    return gains;
}

TEST(Limiters, DuckAheadOfASpikeAndReleaseBackToExactUnity) {
    constexpr size_t kSpike = 1024;
    constexpr size_t kTimeConstant = 48000 * 250 / 2200;
    for (const Signal& gain : gainsAroundSpike(kSpike, 1.5f)) {
        EXPECT_EQ(gain[kSpike - 64], 0.0f);
        EXPECT_NEAR(gain[kSpike - 32], -3.52 / 2, 0.1) << "half-way through the smoother";
        EXPECT_NEAR(gain[kSpike], -3.52, 0.1);
        EXPECT_NEAR(gain[kSpike + 40 + kTimeConstant], -3.52 / std::exp(1.0), 0.1);
        EXPECT_EQ(gain.back(), 0.0f);
    }
}

TEST(Limiters, RecoverFasterFromADeepReduction) {
    // d' = -d (1 + (d - 4.5) / 2) / tau takes 40 dB down to 4.5 dB in 0.8 ln(2.25 * 37.5 / 40) = 0.6 tau.
    for (const Signal& gain : gainsAroundSpike(1024, 100.0f))
        EXPECT_NEAR(gain[1024 + 40 + 3257], -4.5, 0.2);
    for (const Signal& gain : gainsAroundSpike(1024, std::numeric_limits<float>::infinity()))
        EXPECT_EQ(gain.back(), 0.0f);
}

TEST(Limiters, NeverOvershootOnSpikesOfAnyHeightAndPosition) {
    Audio input = noiseAudio(2, 4000 * kBlock, 0.9);
    const Signal heights = noise(input[0].size(), 3.0, 7);
    for (size_t at = 0; at < input[0].size(); at += 1999)
        input[at % 2][at] = std::copysign(std::exp(std::abs(heights[at])), heights[at]);

    for (const Signal& channel : limitRef(input))
        EXPECT_NEAR(peak(channel), 0.99, 0.01);
    for (const Signal& channel : PeakLimiter().process(input))
        EXPECT_NEAR(peak(channel), 1.0, 1e-5);
}

TEST(LimiterRef, TakesAsManyChannelsAsItsLayoutHas) {
    const Audio input(8, Signal(2 * kBlock, 2.0f));
    for (const auto& [code, channels] : {std::pair{0u, 2u}, {1, 2}, {2, 4}, {3, 6}, {4, 7}, {5, 8}, {6, 2}}) {
        const Audio output = limitRef(input, code);
        for (size_t c = 0; c < input.size(); ++c)
            EXPECT_EQ(peak(output[c]) <= 1.0, c < channels) << "code " << code << ", channel " << c;
    }
}

TEST(Limiters, DelayTheChannelsOutsideTheirLayoutAsMuchAsThoseTheyLimit) {
    // Quiet noise, which neither limits: every channel leaves as it came, the look-ahead later.
    const Audio input = noiseAudio(6, 4 * kBlock, 0.1);
    PeakLimiter peakLimiter;  // a stereo layout
    for (const Audio& output : {limitRef(input, LIMITER_REF_FRONT_PAIR), peakLimiter.process(input)}) {
        for (size_t c = 0; c < input.size(); ++c)
            EXPECT_EQ(maxDifference(output[c], delayed(input[c], kDelay)), 0.0) << "channel " << c;
    }
}

TEST(PeakLimiter, MetersItsReductionAndFadesItOutWhenSwitchedOff) {
    PeakLimiter limiter;
    limiter.process({Signal(4 * kBlock, 2.0f)});
    EXPECT_NEAR(limiter.get(PEAK_LIMITER_REDUCTION_DB), 6.02, 0.01);
    EXPECT_EQ(limiter.get(PEAK_LIMITER_REDUCTION_DB), 0.0f);

    peak_limiter_set_param(limiter.state, PEAK_LIMITER_ENABLE, 0.0f);
    EXPECT_EQ(limiter.get(PEAK_LIMITER_ENABLE), 1.0f);
    const Signal output = limiter.process({Signal(500 * kBlock, 2.0f)})[0];
    EXPECT_EQ(limiter.get(PEAK_LIMITER_ENABLE), 0.0f);
    EXPECT_NEAR(output[kBlock], 1.0, 0.05);
    EXPECT_EQ(output.back(), 2.0f);
}

TEST(PeakLimiter, ChangesItsLayoutWhileRunningAndRefusesBadParameters) {
    PeakLimiter limiter;
    EXPECT_EQ(peak_limiter_set_param(limiter.state, PEAK_LIMITER_LAYOUT, 13.0f), CORE_OUT_OF_RANGE);
    EXPECT_EQ(peak_limiter_set_param(limiter.state, PEAK_LIMITER_ENABLE, NAN), CORE_OUT_OF_RANGE);
    EXPECT_EQ(peak_limiter_set_param(limiter.state, PEAK_LIMITER_REDUCTION_DB, 0.0f), CORE_BAD_INDEX);
    EXPECT_EQ(peak_limiter_set_param(limiter.state, PEAK_LIMITER_LAYOUT, DSP_LAYOUT_5_1), CORE_OK);

    Audio input(6, Signal(2 * kBlock, 0.5f));
    input[5] = Signal(2 * kBlock, 4.0f);
    const Audio output = limiter.process(input);
    EXPECT_NEAR(output[5].back(), 1.0, 1e-5);
    EXPECT_NEAR(output[0].back(), 0.125, 1e-5);
}

}  // namespace
}  // namespace qvapo::test
