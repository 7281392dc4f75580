/*
 * Drives the echo canceller with synthetic echoes and measures what is left of them. Canceller
 * sends one microphone and one reference through aec_process block by block and turns the
 * resulting spectrum back into samples. Its state lives on between runs, so a filter learned in
 * one call is at work in the next, and many tests rely on that order. The later tests take the
 * rotation, the post filter and the residual ducker on their own.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/Aec.h"

#include <gmock/gmock.h>

#include <memory>
#include <numbers>

#include "DSP/LumoDSP/VoiceCapture/Aec/AecAdaptation.h"
#include "DSP/Primitives/Fft.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;

constexpr size_t kBlock = 512;
// The output of run() trails the microphone by a block and a half; comparisons with the input have
// to delay it by as much.
constexpr size_t kDelay = 768;

/// One microphone and one reference, with the suppressors off, and the synthesis of the output.
struct Canceller {
    explicit Canceller(uint32_t rate = 16000) {
        aec_init(state, {.sampleRate = rate, .blockFrames = kBlock}, {});
        istft_init(synthesis, nullptr, {2 * kBlock, &kCosineWindow1024, overlap.data()});
        set(AEC_MICROPHONES, 1);
        set(AEC_POST_FILTER, 0);
        set(AEC_RESIDUAL_SUPPRESSION, 0);
        set(AEC_MODE, AEC_MODE_CANCEL);
    }

    // ASSERT_EQ may stand only in a function that returns void, which a constructor does not count
    // as, so the constructor goes through here as well.
    void set(aec_param index, float value) { ASSERT_EQ(aec_set_param(state, index, value), CORE_OK); }

    float get(aec_param index) const {
        float value = -1;
        aec_get_param(value, state, index);
        return value;
    }

    Signal run(Signal microphone, Signal reference) {
        // Nothing guards a short last block, so the microphone must be a whole number of blocks
        // long and the reference at least as long.
        for (size_t at = 0; at < microphone.size(); at += kBlock) {
            aec_process(state,
                        {{&microphone[at]}, {&reference[at]}, {spectrum.re.data()}, {spectrum.im.data()}});
            // The synthesis takes writable pointers, so it gets a copy; a test reads spectrum
            // after the run. The output then replaces the microphone block, which aec_process has
            // already taken in.
            AecSpectrum used = spectrum;
            istft_process(synthesis, used.re.data(), used.im.data(), &microphone[at]);
        }
        return microphone;
    }

    /// What is left of the echo of noise, in dB, at the end of so many blocks.
    double residualDb(size_t echoDelay, size_t blocks, double echoGain = 0.5) {
        // The seed moves on with each call, so a low residual means that the filter fits the echo
        // path and not one particular signal.
        const Signal played = gaussianNoise(blocks * kBlock, 0.1, ++seed);
        const Signal echo = scaled(delayed(played, echoDelay), echoGain);
        // 0 dB means that nothing was removed and -15 dB that the rest lies 15 dB below the echo.
        // Only the last two blocks count, so the filter has the earlier ones to learn in.
        return rmsDb(tail(run(echo, played), 2 * kBlock)) - rmsDb(echo);
    }

    // Members are initialised in the order of their declaration, so memory has to come before the
    // reference that is bound to it.
    std::unique_ptr<AecState> memory = std::make_unique<AecState>();
    AecState& state = *memory;
    AecSpectrum spectrum;
    stft_state synthesis;
    std::array<float, kBlock> overlap{};
    uint32_t seed = 0;
};

TEST(Aec, LaysItsBandsOutByTheRate) {
    // The bands are copied because the temporary Canceller is gone at the end of the statement.
    const AecBands wide = Canceller(48000).state.bands;
    EXPECT_EQ(wide.count, 26u);
    EXPECT_THAT(std::span(wide.edges).first(6), ElementsAre(1, 4, 7, 10, 13, 18));
    EXPECT_THAT(std::span(wide.edges).last(3), ElementsAre(385, 427, 512));
    // A bin is 48000 / 1024 = 46.875 Hz wide, so 1500 Hz falls on bin 32 and 2500 Hz on 53.3; the
    // edges that mark them are the next bins up.
    EXPECT_EQ(wide.edges[wide.at1500Hz], 33u);
    EXPECT_EQ(wide.edges[wide.at2500Hz], 54u);
    EXPECT_EQ(Canceller(16000).state.bands.count, 18u);

    const AecPostFilterState postFilter = Canceller(48000).state.microphones[0].postFilter;
    EXPECT_THAT(std::span(postFilter.fixedLayout.edges).subspan(1, postFilter.fixedLayout.count),
                ElementsAre(22, 52, 86, 512));
    EXPECT_THAT(std::span(postFilter.adaptiveLayout.edges).subspan(1, postFilter.adaptiveLayout.count),
                ElementsAre(3, 5, 9, 13, 22, 43, 65, 86, 171, 342, 512));
}

TEST(Aec, RefusesBadParameters) {
    Canceller canceller;
    float value = 0;
    EXPECT_EQ(aec_set_param(canceller.state, AEC_MICROPHONES, 0.5f), CORE_OUT_OF_RANGE);
    // NaN compares false with both ends of a range, so a check that only looks for values outside
    // would let it pass.
    EXPECT_EQ(aec_set_param(canceller.state, AEC_DELAY_MS, NAN), CORE_OUT_OF_RANGE);
    EXPECT_EQ(aec_set_param(canceller.state, 24, 0), CORE_BAD_INDEX);
    EXPECT_EQ(aec_get_param(value, canceller.state, 26), CORE_BAD_INDEX);
    AecPostFilterState& postFilter = canceller.state.microphones[0].postFilter;
    EXPECT_EQ(aec_postfilter_set_param(postFilter, AEC_PF_THRESHOLD_DB, -7), CORE_OUT_OF_RANGE);
    EXPECT_EQ(aec_postfilter_set_param(postFilter, 10, 0), CORE_BAD_INDEX);
    aec_aux_state aux;
    EXPECT_EQ(aec_aux_set_param(aux, 0, 18.5f), CORE_OK);
    EXPECT_EQ(aec_aux_set_param(aux, 0, 19), CORE_OUT_OF_RANGE);
    EXPECT_EQ(aec_aux_set_param(aux, 1, 0), CORE_BAD_INDEX);
}

TEST(Aec, MonitorsTheReferenceAfterItsDelay) {
    // 505 samples are about 10.5 ms at 48 kHz, so 10.9 counts as 10 whole milliseconds and the
    // fine delay comes on top. In the second case 256 * 48 + 11.66 * 48 = 12847.7, cut to 12847.
    for (const auto& [wholeMs, fineMs, samples] : {std::tuple{10.9f, 0.5f, 505}, {256.0f, 11.66f, 12847}}) {
        Canceller canceller(48000);
        canceller.set(AEC_MODE, AEC_MODE_MONITOR);
        canceller.set(AEC_DELAY_MS, wholeMs);
        canceller.set(AEC_FINE_DELAY_MS, fineMs);
        const Signal played = noise(60 * kBlock);
        canceller.run(Signal(played.size()), played);

        const Signal frame = tail(delayed(played, samples), 2 * kBlock);
        // Swapping the halves before the transform puts time zero in the middle of the frame.
        // Without it the odd bins would have the opposite sign.
        const auto expected = dft(joined(tail(frame, kBlock), slice(frame, 0, kBlock)));
        for (size_t k = 1; k < kBlock; ++k)
            ASSERT_LT(std::abs(std::complex<double>(canceller.spectrum.re[k], canceller.spectrum.im[k]) -
                               expected[k]),
                      1e-3)
                << samples << " samples, bin " << k;
    }
}

TEST(Aec, KeepsLearningWhileItPassesAndForgetsOnCommand) {
    Canceller canceller;
    canceller.set(AEC_MODE, AEC_MODE_PASS);
    const Signal played = gaussianNoise(80 * kBlock, 0.1);
    const Signal echo = scaled(delayed(played, 20), 0.5);
    EXPECT_LT(maxDifference(canceller.run(echo, played), delayed(echo, kDelay)), 1e-5);

    canceller.set(AEC_MODE, AEC_MODE_CANCEL);
    // Six blocks are little time to learn in, so this residual shows that the filter was already
    // trained while the signal passed through unchanged.
    EXPECT_LT(canceller.residualDb(20, 6), -15);
    canceller.set(AEC_MODE, AEC_MODE_PASS);
    EXPECT_NEAR(canceller.residualDb(20, 6), 0, 0.7);

    canceller.set(AEC_MODE, AEC_MODE_CANCEL);
    // Two blocks run in cancel mode before the reset, which is a single command: the filter is
    // forgotten, and the mode reads as cancel again afterwards.
    canceller.residualDb(20, 2);
    canceller.set(AEC_MODE, AEC_MODE_RESET);
    EXPECT_GT(canceller.residualDb(20, 3), -5);
    EXPECT_EQ(canceller.get(AEC_MODE), AEC_MODE_CANCEL);
}

TEST(Aec, KeepsItsFilterThroughDoubleTalkAndHoldsTheIndicator) {
    Canceller canceller;
    canceller.set(AEC_DOUBLE_TALK_HOLD_S, 1);
    // A block lasts 512 / 16000 = 32 ms, so this is 4.8 s of echo alone, after which the indicator
    // must be off.
    canceller.residualDb(20, 150);
    EXPECT_EQ(canceller.get(AEC_DOUBLE_TALK), 0);

    const Signal played = gaussianNoise(60 * kBlock, 0.1, 50);
    const Signal nearEnd = mixed(sine(700, 16000, played.size(), 0.3), sine(1100, 16000, played.size(), 0.3));
    const Signal output = canceller.run(mixed(nearEnd, delayed(played, 20), 0.5), played);
    EXPECT_EQ(canceller.get(AEC_DOUBLE_TALK), 1);
    // Taking away the near end, delayed like the output, leaves the echo that got through. The
    // echo went in at 0.1 * 0.5 = 0.05, and the remainder must lie 12 dB below that.
    EXPECT_LT(rmsDb(tail(mixed(output, delayed(nearEnd, kDelay), -1), 20 * kBlock)), toDb(0.05) - 12)
        << "the echo beneath the near end";

    canceller.residualDb(20, 30);  // 0.96 s
    EXPECT_EQ(canceller.get(AEC_DOUBLE_TALK), 1);
    // With the 30 blocks before, 45 * 32 ms = 1.44 s have passed since the double talk, which is
    // beyond the hold of 1 s.
    canceller.residualDb(20, 15);
    EXPECT_EQ(canceller.get(AEC_DOUBLE_TALK), 0);
}

TEST(Aec, AFilterThatMakesTheEchoLouderStartsAfresh) {
    Canceller canceller;
    canceller.residualDb(20, 80);
    canceller.set(AEC_STEP_SCALE, 0.001f);                   // too slow to follow
    // The filter has learned a gain of 0.5. Against an echo of -0.25 it would leave -0.25 - 0.5 =
    // -0.75, three times the echo. A fresh filter leaves the echo as it is, at 0 dB.
    EXPECT_NEAR(canceller.residualDb(20, 10, -0.25), 0, 1);  // the old filter would give +9.5 dB
}

TEST(Aec, TrackingBringsTheEchoToItsPlaceInTheFilter) {
    constexpr int kEchoDelay = 90, kPlace = 16, kTolerance = 12;
    Canceller fixed, tracking;
    tracking.set(AEC_DELAY_TRACKING, 1);
    EXPECT_LT(tracking.residualDb(kEchoDelay, 250), -17);
    fixed.residualDb(kEchoDelay, 60);
    // Tracking moves the reference until the echo sits about 16 samples into the filter, so the
    // delay should come to 90 - 16 = 74, give or take 12. Without tracking it stays at 4.
    EXPECT_NEAR(tracking.state.references[0].delay, kEchoDelay - kPlace, kTolerance);
    EXPECT_EQ(fixed.state.references[0].delay, 4);

    // A delay outside the range comes back to its end in one move.
    tracking.state.references[0].delay = 599;
    tracking.state.microphones[0].paths[0].lagOffset = 10;
    EXPECT_TRUE(aec_delay_track(tracking.state));
    EXPECT_EQ(tracking.state.references[0].delay, 558);
}

TEST(Aec, RotationShiftsAResponseAndThePhaseTellsItsLag) {
    dsp_fft_init_tables();
    for (const int lag : {-41, 1, 64}) {
        AecSpectrum filter;
        filter.re.fill(1.0f);
        // A flat spectrum is an impulse at time zero; the rotation turns bin k by -pi * k * lag /
        // 512, which delays the impulse by lag samples.
        aec_twiddle_rotate(filter, -lag, 2 * kBlock);
        for (size_t k = 1; k < kBlock; ++k) {
            const auto expected = std::polar(1.0, -std::numbers::pi * static_cast<double>(k) * lag / kBlock);
            ASSERT_LT(std::abs(std::complex<double>(filter.re[k], filter.im[k]) - expected), 1e-6) << lag;
        }
        // Over the 256 steps between 257 bins the phase turns by 256 * pi * lag / 512, which is
        // lag quarter turns. The number of quadrants passed is therefore the lag itself: 64 for a
        // lag of 64.
        EXPECT_NEAR(aec_quadrant_count(filter.re.data(), filter.im.data(), 257), lag, 1);
    }
}

TEST(AecPostFilter, PassesOnlyTheBinsThatExceedTheEchoByTheThreshold) {
    AecPostFilterState state;
    aec_postfilter_init(state, {.sampleRate = 16000}, 1024);
    AecSpectrum echo, output;
    echo.re.fill(1.0f);
    const auto gainsDbAfter = [&](int frames, float overEchoDb) {
        for (; frames > 0; --frames) {
            // The output is filled anew for each frame because the filter works in place; the
            // smoothed gains carry over in state. The echo is 1, so the level in dB is also the
            // excess over the echo.
            output.re.fill(static_cast<float>(fromDb(overEchoDb)));
            aec_postfilter_process(state, output.re.data(), output.im.data(), echo);
        }
        return std::pair{toDb(output.re[30]) - overEchoDb, toDb(output.re[100]) - overEchoDb};
    };
    const auto near = [](double low, double middle) {
        return testing::Pair(testing::DoubleNear(low, 0.01), testing::DoubleNear(middle, 0.01));
    };
    // The thresholds are 4 dB below 1000 Hz and 16 dB above, and the floor is 14 dB down.
    EXPECT_THAT(gainsDbAfter(20, 3), near(-14, -14));
    // 15 dB exceeds the lower threshold but not the upper. In one frame the low bin moves a fifth
    // of the way from the floor to 1, and the middle bin stays at the floor.
    EXPECT_THAT(gainsDbAfter(1, 15), near(toDb(0.2 + 0.8 * fromDb(-14)), -14));
    aec_postfilter_set_param(state, AEC_PF_DOUBLE_TALK, 1);
    // 17 dB passes the upper threshold as well, and in double talk the gain moves three tenths of
    // the way in a frame instead of two.
    EXPECT_NEAR(gainsDbAfter(1, 17).second, toDb(0.3 + 0.7 * fromDb(-14)), 0.01);
    EXPECT_EQ(output.re[0], 0);

    // The adaptive thresholds start at 10 dB, stand still in double talk, and else follow the residual.
    aec_postfilter_set_param(state, AEC_PF_ADAPTIVE, 1);
    gainsDbAfter(200, -30);
    // Double talk is still on, so the 200 quiet frames have not lowered the thresholds and 9 dB
    // stays below the initial 10.
    EXPECT_THAT(gainsDbAfter(50, 9), near(-14, -14));
    aec_postfilter_set_param(state, AEC_PF_DOUBLE_TALK, 0);
    gainsDbAfter(200, -30);
    // With double talk off the thresholds have followed the quiet frames down, and now even 10 dB
    // below the echo passes in full.
    EXPECT_THAT(gainsDbAfter(50, -10), near(0, 0));
}

TEST(AecResidual, DucksPeaksOfTheErrorOnlyWhileTheEstimateExplainsTheMicrophone) {
    struct Case {
        float echo, error, speechEnergy;
        double gainDb;
    };
    // The microphone is at 0.2 in each case. Ducking needs an echo estimate that matches it and an
    // error that is large enough: an error of 0.01 or an estimate of 0.15 leaves the gain at 0 dB.
    // The last case has no speech energy and is cut to a quarter, -12.04 dB, whatever the
    // estimate.
    for (const Case& c :
         {Case{0.2f, 0.05f, 1, -8}, {0.2f, 0.01f, 1, 0}, {0.15f, 0.05f, 1, 0}, {0, 0.05f, 0, -12.04}}) {
        AecResidual residual;
        Signal error(2048, c.error);
        aec_level_track(residual, Signal(2048, 0.2f).data(), Signal(2048, c.echo).data(), 2048);
        aec_residual_duck(residual, error.data(), c.speechEnergy, error.size());
        // The last of the 2048 samples is measured, where the gain has had the longest time to
        // settle.
        EXPECT_NEAR(toDb(error.back() / c.error), c.gainDb, 0.01) << c.echo << ", " << c.error;
    }
}

}  // namespace
}  // namespace qvapo::test
