#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "DSP/LumoDSP/EqDynamics/Calibrator.h"
#include "DSP/LumoDSP/EqDynamics/DynRestore.h"
#include "DSP/LumoDSP/EqDynamics/Equaliser.h"
#include "DSP/LumoDSP/EqDynamics/SpeakerEq.h"
#include "DSP/LumoDSP/EqDynamics/Vantrix.h"
#include "Support/Meters.h"
#include "Support/Signals.h"

namespace qvapo::test {
namespace {

TEST(SpeakerCores, RefuseBadIndicesAndValues) {
    const auto calibrator = std::make_unique<calibrator_state>();
    const auto speakerEq = std::make_unique<speaker_eq_state>();
    dyn_restore_state restore;
    EXPECT_EQ(calibrator_set_param(*calibrator, CALIBRATOR_SETTLED, 0), CORE_BAD_INDEX);
    EXPECT_EQ(calibrator_set_param(*calibrator, CALIBRATOR_PARAM_COUNT, 0), CORE_BAD_INDEX);
    EXPECT_EQ(speaker_eq_set_param(*speakerEq, 2, 0), CORE_BAD_INDEX);
    EXPECT_EQ(dyn_restore_set_param(restore, 3, 0), CORE_BAD_INDEX);
    for (const float bad : {NAN, 0.016f, -41.0f}) {
        EXPECT_EQ(calibrator_set_param(*calibrator, CALIBRATOR_DELAY_SECONDS + 7, bad), CORE_OUT_OF_RANGE);
        EXPECT_EQ(speaker_eq_set_param(*speakerEq, SPEAKER_EQ_BYPASS_DB, bad), CORE_OUT_OF_RANGE);
        EXPECT_EQ(dyn_restore_set_param(restore, DYN_RESTORE_LEVEL_DB, bad), CORE_OUT_OF_RANGE);
    }
}

TEST(CalibratorCore, ReportsItsGlideForTheTimeThatIsSet) {
    const auto core = std::make_unique<calibrator_state>();
    calibrator_init(*core, {.outLayout = DSP_LAYOUT_STEREO, .sampleRate = 48000, .blockFrames = 100});
    calibrator_set_param(*core, CALIBRATOR_GLIDE_SECONDS, 0.02f);
    calibrator_set_param(*core, CALIBRATOR_MASTER_LEVEL_DB, -6.0f);

    Signal input(100, 1.0f), output(100);
    const band_table io{.in = {input.data()}, .out = {output.data()}};
    int blocks = 0;
    for (float settled = 0; settled == 0 && blocks < 100; ++blocks) {
        calibrator_process(*core, io);
        calibrator_get_param(settled, *core, CALIBRATOR_SETTLED);
    }
    EXPECT_EQ(blocks, 10);
    calibrator_process(*core, io);
    EXPECT_NEAR(toDb(output[0]), -6 - 3, 1e-4);
}

TEST(DynRestoreCore, FourthRootIsExactWhereItsPiecesMeet) {
    for (const float x : {0.1f, 1.9f, 20.0f, 131.0f}) {
        EXPECT_NEAR(dyn_restore_fourth_root(x), std::pow(x, 0.25), 1e-5) << x;
        EXPECT_NEAR(dyn_restore_fourth_root(std::nextafter(x, 0.0f)), std::pow(x, 0.25), 1e-4) << x;
    }
}

TEST(DynRestoreCore, AnOnsetRaisesEachBoostToHalfAndItFallsBackByItsBandsOwnRelease) {
    // Strength 0.65 maps to 0.58, 0.54054 of the way from the second tuning row to the third: the low
    // band releases 0.049618 + 0.54054 (0.040618 - 0.049618) = 0.044753 of the way each cycle, the high
    // band 0.182323 + 0.54054 (0.074062 - 0.182323) = 0.12380.
    constexpr double kLowRelease = 0.044753, kHighRelease = 0.12380;
    constexpr size_t kCycle = 128;
    dyn_restore_state core;
    dyn_restore_init(core, {.outLayout = DSP_LAYOUT_STEREO, .sampleRate = 48000, .blockFrames = kCycle});
    dyn_restore_set_param(core, DYN_RESTORE_ENABLE, 1);

    // Silence, a loud chord of bass and treble, and silence again.
    const Signal burst = mixed(sine(60, 48000, 8 * kCycle, 0.4), sine(12000, 48000, 8 * kCycle, 0.4));
    const Signal input = joined(joined(Signal(40 * kCycle), burst), Signal(60 * kCycle));
    std::vector<std::pair<float, float>> boosts;
    Signal left(kCycle), right(kCycle);
    for (size_t first = 0; first < input.size(); first += kCycle) {
        std::copy_n(input.begin() + first, kCycle, left.begin());
        right = left;
        dyn_restore_process(core, {.in = {left.data(), right.data()}, .out = {left.data(), right.data()}});
        boosts.emplace_back(core.low.boost, core.high.boost);
    }

    // The detection asks for more than the cap.
    EXPECT_EQ(std::ranges::max(boosts, {}, &std::pair<float, float>::first).first, 0.5f);
    EXPECT_EQ(std::ranges::max(boosts, {}, &std::pair<float, float>::second).second, 0.5f);
    // Long after the chord nothing is detected, and each boost falls by its own share a cycle.
    for (size_t cycle = 70; cycle + 1 < boosts.size(); ++cycle) {
        EXPECT_NEAR(boosts[cycle + 1].first / boosts[cycle].first, 1 - kLowRelease, 1e-5) << cycle;
        EXPECT_NEAR(boosts[cycle + 1].second / boosts[cycle].second, 1 - kHighRelease, 1e-5) << cycle;
    }
}

TEST(EqLevelSolver, NarrowsTheBandsAroundAStepAndLimitsTheirGain) {
    CEqLevelSolver solver;
    solver.Init(kEqualiserBandHz);
    EqBandValues gains, bandwidths;
    solver.SetAllBandLevels({0, 0, 0, 0, 0, 12}, gains, bandwidths);
    const EqBandValues expected{62, 124, 250, 500, 676.75f, 707, 2707, 8000, 12000, 12000};
    EXPECT_LT(maxDifference(bandwidths, expected), 0.01);

    solver.SetBandLevel(5, static_cast<float>(fromDb(30)), gains, bandwidths);
    EXPECT_NEAR(toDb(gains[5]), 24, 1e-4);
}

TEST(EqFilter, DoublesItsGainInThirtySixSteps) {
    CEqFilterPeak filter;
    filter.gainTarget = 2.0f;
    int steps = 0;
    for (; filter.IsGliding() && steps < 100; ++steps)
        filter.StepGlide();
    EXPECT_EQ(steps, 36);
}

TEST(StreamingEffects, PassStatesAndFormatsDownstream) {
    constexpr StreamFormat kAt48{48000, kSampleTypeFloat, 2, kMaskStereo};
    constexpr StreamFormat kAt96{96000, kSampleTypeFloat, 2, kMaskStereo};

    struct Sink : CStreamingSink {
        explicit Sink(CStreamingSource& source) : CStreamingSink(source) {}
        StreamStatus SetState(int) override { return kStreamOk; }
        StreamStatus SetFormat(const StreamFormat& format) override {
            sinkFormat_ = format;
            return kStreamOk;
        }
    };

    StreamStatus status = kStreamUnsuccessful;
    CDummySource source(kAt48);
    CEqualiser equaliser(status, source);
    CVantrix vantrix(status, equaliser, 30000);
    EXPECT_EQ(status, kStreamOk);
    EXPECT_EQ(equaliser.SetState(kStreamRunning), kStreamUnsuccessful);
    EXPECT_EQ(equaliser.SetFormat(kAt96), kStreamUnsuccessful);

    const Sink sink(vantrix);
    EXPECT_EQ(equaliser.SetFormat(kAt96), kStreamOk);
    EXPECT_EQ(sink.sinkFormat(), kAt96);
    EXPECT_EQ(equaliser.SetState(kStreamRunning), kStreamOk);
    EXPECT_EQ(equaliser.SetFormat(kAt48), kStreamInvalidDeviceState);
    EXPECT_EQ(equaliser.sourceFormat(), kAt96);
}

}  // namespace
}  // namespace qvapo::test
