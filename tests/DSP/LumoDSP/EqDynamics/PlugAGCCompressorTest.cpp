#include "DSP/LumoDSP/EqDynamics/PlugAGCCompressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Support/Bursts.h"

namespace qvapo::test {
namespace {

class PlugAGCCompressor : public testing::Test {
protected:
    Signal process(Signal x) {
        _AUDIOBUFFER buffer{.frames = static_cast<uint32_t>(x.size()), .channels = {x.data()}};
        EXPECT_EQ(plug_.Read(buffer), kStreamOk);
        return x;
    }

    /// How far the end of the output is from a quiet noise with this delay and gain, relative to its peak.
    double errorAgainst(size_t delay, double gainDb) {
        const Signal input = noise(9600, 1e-4);
        const Signal expected = tail(scaled(delayed(input, delay), fromDb(gainDb)), 4800);
        return maxDifference(tail(process(input), 4800), expected) / peak(expected);
    }

    CDummySource source_{{48000, kSampleTypeFloat, 2, 0}};
    CPlugAGCCompressor plug_{source_};
};

TEST_F(PlugAGCCompressor, GlidesBetweenItsDelaysAndGains) {
    EXPECT_LT(errorAgainst(959, 22), 1e-3);
    plug_.SetEnabled(false);
    EXPECT_LT(errorAgainst(29, 0), 1e-3);
    plug_.SetEnabled(true);
    EXPECT_LT(errorAgainst(959, 22), 1e-3);

    plug_.SetMakeupGain(6);
    plug_.SetDelayTime(1.0f);
    EXPECT_LT(errorAgainst(2399, 6), 1e-3);
}

TEST_F(PlugAGCCompressor, CrossFadesAChangeOfDelay) {
    // The two delays differ by half a cycle, so the tone cancels in the middle of the fade.
    const Signal tone = sine(50, 48000, 9600, 1e-4);
    process(tone);
    plug_.SetDelayTime(0.01f);
    const Signal output = scaled(process(tone), 1 / (1e-4 * fromDb(22)));
    Signal expected = sine(50, 48000, 3840, 1, -2 * std::numbers::pi * 959 / 960);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] *= 1 - 2 * static_cast<float>(i) / 3840;
    EXPECT_LT(maxDifference(slice(output, 0, 3840), expected), 1e-3);
}

TEST_F(PlugAGCCompressor, AttacksBeforeASoundArrivesAndReleasesOverSeconds) {
    const Signal loud = process(sine(1000, 48000, 24000, 0.5));
    const double steady = peak(tail(loud, 4800));
    EXPECT_LT(peak(loud), 1.7 * steady) << "without the look-ahead it would be 24 times as high";

    // The gain covers 1 - 10^(-1/8) of its way back to unity in a second.
    const Signal quiet = sine(1000, 48000, 60000, 1e-4);
    const Signal output = process(quiet);
    const auto shortfall = [&](double seconds) {
        return 1 - fromDb(gainDbAround(seconds, output, quiet) - 22);
    };
    EXPECT_NEAR(shortfall(1.24) / shortfall(0.24), std::pow(10, -1.0 / 8), 0.01);
}

TEST_F(PlugAGCCompressor, FollowsItsThresholdAndWeightAndHearsLittleBass) {
    const auto gainDb = [&](double hz) {
        plug_.ResetState();
        const Signal input = sine(hz, 48000, 24000, 0.1);
        return gainDbAround(0.45, process(input), input);
    };
    plug_.SetTargetLevel(-21);  // the tone then lies 10 dB above the threshold
    EXPECT_NEAR(gainDb(5000), 22 - 6, 0.05);
    EXPECT_NEAR(gainDb(50), 22, 0.05);
    plug_.SetGainLimit(0.5f);
    EXPECT_NEAR(gainDb(5000), 22 + toDb(0.75), 0.05);
}

}  // namespace
}  // namespace qvapo::test
