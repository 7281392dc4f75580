/*
 * Checks the parts of the key click suppressor one by one and then its gains. The period detector
 * gets repeating and random signals, the whitener a resonance whose excitation is known, and the
 * whole process a single click followed by quiet noise and silence. The state of the ducker
 * carries over from block to block, so the steps of the last test depend on their order.
 */
#include "DSP/LumoDSP/VoiceCapture/KeyClick.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

uint32_t periodOf(const Signal& x) {
    KeyClickPitchBlock previous, current;
    std::copy_n(x.begin(), previous.size(), previous.begin());
    std::copy_n(x.begin() + previous.size(), current.size(), current.begin());
    return keyclick_detect_period(previous, current);
}

TEST(KeyClickCore, FindsAPeriodOnlyWhereThereIsOne) {
    for (const uint32_t period : {4, 9, 17, 28}) {
        Signal x = gaussianNoise(64, 0.1, period);
        for (size_t i = period; i < x.size(); ++i)
            x[i] = x[i - period];
        EXPECT_NE(periodOf(x), 0u) << period;
        // A signal that repeats after 4 samples also repeats after 8, so a multiple is accepted.
        // As 0 is a multiple too, the line before has to rule it out.
        EXPECT_EQ(periodOf(x) % period, 0u) << period;
        EXPECT_EQ(periodOf(gaussianNoise(64, 0.1, period)), 0u) << period;
    }
    EXPECT_EQ(periodOf(Signal(64)), 0u);
}

TEST(KeyClickCore, WhiteningRecoversTheNoiseBehindAResonance) {
    constexpr size_t kLength = 4096;
    const Signal excitation = gaussianNoise(2 * kLength, 0.01);
    Signal x = excitation;
    // Going upwards, each sample builds on results already replaced, which makes this a recursive
    // filter with a resonance. Two past samples determine it, well within the whitener's order of
    // 10.
    for (size_t i = 2; i < x.size(); ++i)
        x[i] += 1.5f * x[i - 1] - 0.8f * x[i - 2];

    Whitener<10, kLength> whitener;
    // The first half gives the whitener its history; only the second half is judged.
    whitener.predictionError(&x[0]);
    const auto error = whitener.predictionError(&x[kLength]);
    EXPECT_GT(correlation(error, tail(excitation, kLength)), 0.99);
    EXPECT_NEAR(error[0], excitation[kLength], 0.003) << "the history carries over";
}

TEST(KeyClickCore, DucksAtAClickAndRecoversEachBandInItsTime) {
    constexpr uint32_t kRate = 48000;
    KeyClickState state;
    keyclick_ns_init(state, {.sampleRate = kRate});
    keyclick_ns_set_param(state, KEYCLICK_ENABLE, 1);
    const auto run = [&](Signal block) { keyclick_ns_process(state, block.data(), block.data()); };

    // The click sets in after 100 samples of silence. It should take the low band down to a
    // quarter and the high band to 0.03.
    run(joined(Signal(100), noise(kKeyClickBlock - 100, 0.8)));
    EXPECT_NEAR(state.ducker.low.gain, 0.25, 0.01);
    EXPECT_NEAR(state.ducker.high.gain, 0.03, 0.01);

    double lowMs = 0, highMs = 0;
    for (int block = 0; block < 30; ++block) {
        run(gaussianNoise(kKeyClickBlock, 0.001, block));
        // A band counts as ducked while its target is below 1, and each such block adds its length
        // in milliseconds.
        lowMs += state.ducker.low.target < 1 ? 1000.0 * kKeyClickBlock / kRate : 0;
        highMs += state.ducker.high.target < 1 ? 1000.0 * kKeyClickBlock / kRate : 0;
    }
    EXPECT_NEAR(lowMs, 65, 6);
    EXPECT_NEAR(highMs, 90, 6);

    for (int block = 0; block < 30; ++block)
        run(Signal(kKeyClickBlock));
    EXPECT_EQ(state.ducker.envelope, 0) << "it must not stay denormal";
}

}  // namespace
}  // namespace qvapo::test
