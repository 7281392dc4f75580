/*
 * Checks the search for the lag between a microphone and a reference signal. The correlator is
 * compared with plain dot products, and the estimator is driven in two ways: run() streams blocks
 * through the whole process, while voteFor() hands one correlation a pair of impulses whose best
 * lag is known. Both change the same state, and its live parameters tell how the search stands and
 * what it found.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/AecDelayEstimator.h"

#include <gtest/gtest.h>

#include <numeric>

#include "DSP/LumoDSP/VoiceCapture/Aec/AecRing.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr size_t kBlock = 256;

struct Estimator {
    explicit Estimator(uint32_t rate, uint32_t stepFactor = 1) {
        aec_stage2_init(state, {.sampleRate = rate, .blockFrames = kBlock},
                        {aec_samples_in(512, rate), aec_samples_in(256, rate), 0, stepFactor});
        // run() enters its loop only while the live run state says searching, so the parameters
        // are applied here, before the first block.
        aec_stage2_set_param(state, STAGE2_RUN_STATE, STAGE2_SEARCHING);
        aec_stage2_set_param(state, STAGE2_REFERENCE_MS, 512);
        aec_stage2_set_param(state, STAGE2_MICROPHONE_MS, 256);
        aec_stage2_apply_params(state);
    }

    /// Runs until the search has something to say, or the signals end.
    float run(Signal microphone, Signal reference) {
        for (size_t at = 0; at + kBlock <= microphone.size() && runState() == STAGE2_SEARCHING; at += kBlock)
            aec_stage2_process(state, {{&microphone[at]}, {&reference[at]}});
        return runState();
    }

    /// One search in which this lag, a multiple of 4, is the best.
    bool voteFor(int lag) {
        // With both windows ending together, lag 0 puts the reference impulse at 4096 - 64 = 4032,
        // and a lag of 160 puts it at 3872. The correlator steps by 4 samples, hence the multiple
        // of 4.
        constexpr int kMicrophone = 64, kReference = 4096;
        return aec_stage2_correlate(state, impulse(kMicrophone),
                                    impulse(kReference, kReference - kMicrophone - lag));
    }

    float runState() const { return state.live[STAGE2_RUN_STATE]; }
    float estimateMs() const { return state.live[STAGE2_ESTIMATE_MS]; }

    AecStage2State state;
};

TEST(LagCorrelator, GivesTheDotProducts) {
    for (const auto& [signalLength, patternLength] :
         {std::pair<size_t, size_t>{24576, 2048}, {11025, 5000}, {37, 8}}) {
        const Signal signal = noise(signalLength), pattern = noise(patternLength, 1, 2);
        LagCorrelator correlator;
        correlator.reserve(signalLength);
        // The count is that of the places, 4 samples apart, where the pattern still fits: (37 - 8)
        // / 4 + 1 = 8, the last one starting at sample 28.
        const auto sums = correlator.correlate(signal, pattern, (signalLength - patternLength) / 4 + 1);
        Signal expected(sums.size());
        for (size_t j = 0; j < expected.size(); ++j)
            expected[j] =
                static_cast<float>(std::inner_product(pattern.begin(), pattern.end(), &signal[4 * j], 0.0));
        EXPECT_LT(maxDifference(sums, expected), 1e-3) << signalLength;
    }
}

TEST(AecDelayEstimator, FindsTheLagOfNoiseWithinASecond) {
    struct Case {
        uint32_t rate, stepFactor;
        int lag;
        double ms, toleranceMs;
    };
    for (const Case& c : {Case{48000, 1, 480, 10, 0.1},
                          {44100, 1, 441, 441.0 / 44, 0.1},
                          {16000, 0, -480, -30, 0.01},
                          {16000, 8, 4000, 250, 0.01},
                          {8000, 1, 800, 100, 0.01}}) {
        const Signal source = gaussianNoise(c.rate, 0.1);
        Estimator estimator(c.rate, c.stepFactor);
        // A positive lag delays the microphone and a negative one the reference, so neither signal
        // needs a negative delay. Halving the microphone shows that the levels need not match.
        EXPECT_EQ(estimator.run(scaled(delayed(source, std::max(c.lag, 0)), 0.5),
                                delayed(source, std::max(-c.lag, 0))),
                  STAGE2_FOUND)
            << c.rate;
        EXPECT_NEAR(estimator.estimateMs(), c.ms, c.toleranceMs) << c.rate;
    }
}

TEST(AecDelayEstimator, ReportsOnTheSeventhLagAndEndsWithTheMostVoted) {
    Estimator estimator(16000);
    // The five lags from 152 to 168 count together and outvote the two at 800. The answer is 160
    // samples, 10 ms at 16 kHz.
    for (const int lag : {800, 800, 160, 168, 152, 160})
        EXPECT_FALSE(estimator.voteFor(lag));
    EXPECT_TRUE(estimator.voteFor(164));
    EXPECT_EQ(estimator.estimateMs(), 10);

    // Stray lags fill the other places, and one that persists displaces one of them.
    aec_stage2_resume(estimator.state);
    for (const int lag : {400, 400, 500, 500, 600, 600})
        estimator.voteFor(lag);
    // These 290 votes follow the 6 strays. Even a clear majority is not reported before the search
    // ends, and then 1600 samples give 100 ms.
    for (int search = 4 + 6; search < 300; ++search) {
        ASSERT_EQ(estimator.runState(), STAGE2_SEARCHING);
        EXPECT_FALSE(estimator.voteFor(1600));
    }
    EXPECT_EQ(estimator.runState(), STAGE2_ENDED);
    EXPECT_EQ(estimator.estimateMs(), 100);
}

TEST(AecDelayEstimator, GivesUpOnUnrelatedSignalsButWaitsThroughSilence) {
    constexpr size_t kFrames = 340 * kBlock;
    Estimator estimator(16000);
    EXPECT_EQ(estimator.run(noise(kFrames), Signal(kFrames)), STAGE2_SEARCHING);
    // Lags of 4, 16, 28 and so on lie too far apart to support one another, so the search ends
    // without an estimate. The last, 3615 rounded to its step at 3616, still fits the reference.
    for (int search = 0; search < 302; ++search)
        estimator.voteFor(4 + search * 12);
    EXPECT_EQ(estimator.runState(), STAGE2_ENDED_EMPTY);
}

TEST(AecDelayEstimator, RefusesWhatDoesNotFitItsWindows) {
    Estimator estimator(16000);
    EXPECT_EQ(aec_stage2_set_param(estimator.state, STAGE2_ESTIMATE_MS, 0), CORE_BAD_INDEX);
    EXPECT_EQ(aec_stage2_set_param(estimator.state, STAGE2_REFERENCE_MS, 8193), CORE_OUT_OF_RANGE);
    aec_stage2_set_param(estimator.state, STAGE2_MICROPHONE_MS, 300);
    aec_stage2_set_param(estimator.state, STAGE2_REFERENCE_MS, 10);
    EXPECT_EQ(estimator.run(noise(8192), noise(8192)), STAGE2_SEARCHING);
    // The estimator was set up for 256 ms of microphone, 4096 samples at 16 kHz. The 300 ms asked
    // for would be 4800, so the length stays at what was set up.
    EXPECT_EQ(estimator.state.microphone.length, 4096u);
}

}  // namespace
}  // namespace qvapo::test
