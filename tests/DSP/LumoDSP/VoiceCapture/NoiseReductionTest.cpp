/*
 * Drives the noise reduction core with made-up spectra and reads its gains back as output over
 * input. Core keeps one state across calls to gains, so a test first teaches it a background level
 * and then changes the level to see how the gain moves. The remaining tests look at the band
 * layout, at the gates that reduce the core to a plain copy, and at refused parameters.
 */
#include "DSP/LumoDSP/VoiceCapture/NoiseReduction.h"

#include <gmock/gmock.h>

#include <cmath>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBins = 512;
// 16000 / 512 = 31.25 frames a second, as a frame of 1024 samples brings 512 new ones.
constexpr double kFrameRate = 31.25;

/// A core at 16 kHz, fed spectra of equal bins.
struct Core {
    Core() {
        // The clock stands still at 100000, so the time stamps set by a test lie at a known
        // distance from it.
        noise_reduction_init(state, {.sampleRate = 16000}, 2 * kBins, [] { return 100000u; });
        noise_reduction_set_param(state, NR_ENABLE, 1);
    }

    /// The gain of each bin in the last of so many frames.
    Signal gains(float level, int frames = 1) {
        Signal re;
        // The core works in place, so both parts are filled afresh for each frame. With no frames
        // at all the result would be empty.
        for (int frame = 0; frame < frames; ++frame) {
            re.assign(kBins, level);
            Signal im(kBins);
            noise_reduction_process(state, re.data(), im.data());
        }
        return scaled(re, 1.0 / level);
    }

    NoiseReductionState state;
};

size_t binAt(double hz) { return static_cast<size_t>(hz / 8000 * kBins); }

TEST(NoiseReductionCore, LaysOutItsBandsForRateAndFrame) {
    const std::tuple<uint32_t, uint32_t, uint32_t, std::vector<uint32_t>> cases[] = {
        {48000, 1024, 39, {1, 3, 5, 7, 10, 14, 18, 22, 27}},
        {44100, 1024, 40, {1, 2, 3, 5}},
        {16000, 512, 34, {1, 2, 4, 7, 10, 14, 21}},
        {8000, 512, 23, {1, 4, 8}},
    };
    for (const auto& [rate, fftSize, bands, firstEdges] : cases) {
        NoiseReductionState state;
        noise_reduction_init(state, {.sampleRate = rate}, fftSize);
        EXPECT_EQ(state.bandCount, bands) << rate;
        EXPECT_EQ(state.edges[bands], fftSize / 2) << rate;
        EXPECT_THAT(firstEdges, testing::ElementsAreArray(state.edges.data(), firstEdges.size())) << rate;
    }
}

TEST(NoiseReductionCore, WeighsSteadyNoiseByFrequency) {
    Core core;
    noise_reduction_set_param(core.state, NR_STRENGTH, 0);
    const Signal gains = core.gains(1, 2000);
    for (const auto& [hz, weight] :
         {std::pair{0, 0.5495}, {500, 0.5495}, {1500, 0.5495 * 1.3491}, {3000, 1.0}, {6000, 1.2}})
        EXPECT_NEAR(gains[binAt(hz)], 1 - weight * fromDb(-3), 1e-3) << hz;
}

TEST(NoiseReductionCore, OpensSlowlyForAFlickerAndFastForAnOnset) {
    // The share of the way to the target covered in one frame: 2200 / (7000 * 31.25) in the
    // exponent gives 0.010, 2200 / (32 * 31.25) gives 0.889.
    const auto coefficient = [](double ms) { return 1 - std::exp(-2200 / (ms * kFrameRate)); };
    for (const auto& [ratio, ms] : {std::pair{4.0f, 7000.0}, {20.0f, 32.0}}) {
        Core core;
        const double closed = core.gains(1, 100)[binAt(3000)];
        EXPECT_NEAR(toDb(closed), -70, 0.01);
        const double target = 1 - fromDb(3.5) / ratio;
        EXPECT_NEAR(core.gains(ratio)[binAt(3000)], closed + coefficient(ms) * (target - closed), 1e-5)
            << ratio;
    }
}

TEST(NoiseReductionCore, ForgetsAQuietFloorAfterEightSubWindowsOrASilence) {
    const auto framesUntilClosed = [](bool silenceBetween) {
        Core core;
        core.gains(0.1f, 100);
        core.gains(silenceBetween ? 0.001f : 0.1f);
        core.gains(10);
        int frames = 1;
        // Each check of the condition feeds one more loud frame. The limit of 100 ends the loop
        // even if the gain never falls.
        for (; frames < 100 && core.gains(10)[binAt(3000)] > 0.01; ++frames) {
        }
        return frames;
    };
    EXPECT_NEAR(framesUntilClosed(false), 8 * 3, 3);
    EXPECT_LE(framesUntilClosed(true), 3);
}

TEST(NoiseReductionCore, WorksOnlyWhileItsGatesAreOpen) {
    // Against the clock of 100000, the stamps 94000 and 106000 are 6000 away and open the time
    // gate, while 93999 is 6001 away and does not.
    const std::tuple<noise_reduction_param, float, float, bool> cases[] = {
        {NR_ENABLE, 0.5f, 0, false},    {NR_SPEECH_GATE, 1, 0, false},   {NR_TIME_GATE, 1, 0, false},
        {NR_TIME_GATE, 1, 94000, true}, {NR_TIME_GATE, 1, 93999, false}, {NR_TIME_GATE, 1, 106000, true},
        {NR_TIME_GATE, 1, 3e9f, false},
    };
    for (const auto& [index, value, stamp, works] : cases) {
        Core core;
        ASSERT_EQ(noise_reduction_set_param(core.state, index, value), CORE_OK);
        ASSERT_EQ(noise_reduction_set_param(core.state, NR_TIME_STAMP, stamp), CORE_OK);
        EXPECT_EQ(core.gains(1, 10) != Signal(kBins, 1.0f), works) << index << ' ' << stamp;
    }
}

TEST(NoiseReductionCore, RefusesBadParameters) {
    Core core;
    EXPECT_EQ(noise_reduction_set_param(core.state, 7, 0), CORE_BAD_INDEX);
    // NaN compares false with both limits, so a check that only looks for values outside them
    // would let it through.
    for (const float value : {-0.1f, 2.5f, NAN})
        EXPECT_EQ(noise_reduction_set_param(core.state, NR_STRENGTH, value), CORE_OUT_OF_RANGE) << value;
}

}  // namespace
}  // namespace qvapo::test
