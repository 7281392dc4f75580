/*
 * Checks a two-microphone beam that tells sources apart by the phase between the microphones.
 * Listener makes spectra of random phase in which only that difference carries information, runs
 * them through the process in place and returns the gain of each bin. The tracks, the calibration
 * and the masks build up in its state over many hops, so the tests first let it hear a direction
 * and then look at the state or the gains. Phases are counted in half turns, so 1 means pi.
 */
#include "DSP/LumoDSP/VoiceCapture/MicBeamPlus.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusPhase.h"
#include "DSP/Primitives/FpuMode.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using std::numbers::pi;
constexpr size_t kBins = 512;

/// The core at 16 kHz, hearing random spectra with a chosen phase between the microphones.
struct Listener {
    Listener() {
        micbeam_plus_init(state, {.sampleRate = 16000}, 2 * kBins);
        micbeam_plus_set_param(state, MICBEAM_PLUS_ENABLE, 1);
    }

    /// Returns the gain of each bin in the last hop.
    Signal hear(int hops, const std::function<double(double frequency)>& phaseAt, float level = 1) {
        Signal gains(kBins);
        for (int hop = 0; hop < hops; ++hop) {
            // Both microphones share the random angle, drawn anew for each hop, so a source can be
            // recognised by the difference alone.
            const Signal angles = noise(kBins, pi, ++seed);
            Audio planes(4, Signal(kBins));
            for (size_t k = 0; k < kBins; ++k) {
                for (size_t m = 0; m < 2; ++m) {
                    const double angle = angles[k] - m * pi * phaseAt(static_cast<double>(k) / kBins);
                    planes[m][k] = level * std::cos(angle);
                    planes[2 + m][k] = level * std::sin(angle);
                }
            }
            // The same planes serve as input and output, so after the call they hold the result,
            // and they are built again for the next hop.
            const ChannelSet re{planes[0].data(), planes[1].data()}, im{planes[2].data(), planes[3].data()};
            micbeam_plus_process(state, {re, im, re, im});
            for (size_t k = 0; k < kBins; ++k)
                gains[k] = std::hypot(re[0][k], im[0][k]);
        }
        return gains;
    }

    // The delay is in samples: bin k lies at k / 512 of half the sample rate, where a delay of 1.5
    // shifts the phase by 1.5 * k / 512 half turns, or 0.75 at bin 256.
    Signal hearDelay(int hops, double delay) {
        return hear(hops, [=](double frequency) { return delay * frequency; });
    }

    const MicBeamPlusSource& track(MicBeamTrack index) const { return state.scene.tracks[index]; }

    MicBeamPlusState state;
    uint32_t seed = 0;
};

TEST(MicBeamPlus, PhaseArithmeticAgreesWithTheLibrary) {
    EXPECT_EQ(micbeam_plus_atan2(0, 0), 0);
    // Of the two names for a half turn, -1 and 1, the wrapped range keeps 1.
    EXPECT_EQ(micbeam_plus_wrap_phase(-1), 1);
    for (float phase = -6.99f; phase < 7; phase += 0.03f) {
        const double wrapped = std::remainder(phase, 2.0);
        // The factor of 3 shows that the angle does not depend on the magnitude.
        EXPECT_NEAR(micbeam_plus_atan2(3 * std::sin(pi * phase), 3 * std::cos(pi * phase)), wrapped, 2e-6);
        EXPECT_NEAR(micbeam_plus_wrap_phase(phase), wrapped, 1e-6);
        EXPECT_NEAR(phaseDistance(phase + 0.5f, 0.5f), std::abs(wrapped), 1e-6);
    }

    float re = 2, im = 0, phase = 0.5f;
    const float cosine = 0, sine = 1, step = 0.5f;
    // Turning 2 + 0i backwards by a quarter turn gives -2i, and the phase goes back by one step,
    // 0.5 - 0.5 = 0.
    micbeam_plus_rotate_accumulate(&re, &im, &cosine, &sine, &phase, &step, -1, 0, 1, 1);
    EXPECT_EQ(std::tuple(re, im, phase), std::tuple(0.0f, -2.0f, 0.0f));
}

TEST(MicBeamPlus, DerivesItsConstantsAndChecksItsParameters) {
    Listener listener;
    listener.hearDelay(1, 0);
    const MicBeamPlusConfig& c = listener.state.config;
    // A bin is 16000 / 1024 = 15.625 Hz wide, so 350 Hz falls on bin 22, 1500 Hz on 96 and 3500 Hz
    // on 224.
    EXPECT_EQ((std::array{c.lowestBin, c.bin350Hz, c.bin1500Hz, c.bin3500Hz, c.minRun, c.maxRun}),
              (std::array{5, 22, 96, 224, 3, 9}));
    EXPECT_EQ(listener.state.geometry.searchRadius, 3);
    EXPECT_NEAR(listener.state.geometry.beamEdge, 0.6085, 1e-4);
    EXPECT_EQ(micbeam_plus_set_param(listener.state, MICBEAM_PLUS_PARAM_COUNT, 1), CORE_BAD_INDEX);
    EXPECT_EQ(micbeam_plus_set_param(listener.state, MICBEAM_PLUS_SPACING, 0.005f), CORE_OUT_OF_RANGE);
}

TEST(MicBeamPlus, ScalesItsRunsWithTheHop) {
    MicBeamPlusState state;
    for (const auto& [rate, shortest, longest] :
         {std::tuple{8000u, 3, 9}, {24000u, 2, 6}, {32000u, 2, 4}, {44100u, 2, 3}, {48000u, 2, 3}}) {
        micbeam_plus_init(state, {.sampleRate = rate}, voiceFftSize(rate));
        EXPECT_EQ(std::pair(state.config.minRun, state.config.maxRun), std::pair(shortest, longest)) << rate;
    }
}

TEST(MicBeamPlus, KeepsNoDenormalsOfAMicrophoneThatFallsSilent) {
    Listener listener;
    // This hop fills the averages from both microphones. The second one is silent for the 200 hops
    // that follow, so the averages that involve it decay towards zero, passing the range where
    // denormals arise.
    listener.hearDelay(1, 1);
    Signal re(kBins, 1), im(kBins), silence(kBins);
    const ChannelSet real{re.data(), silence.data()}, imaginary{im.data(), silence.data()};
    Audio out(4, Signal(kBins));
    {
        const ScopedFpuMode asInAContainer;
        for (int hop = 0; hop < 200; ++hop) {
            micbeam_plus_process(listener.state, {.in = real,
                                                  .inAux = imaginary,
                                                  .out = {out[0].data(), out[1].data()},
                                                  .outAux = {out[2].data(), out[3].data()}});
        }
    }
    // Classified in the thread's own mode: in the processing mode a denormal reads as zero.
    const MicBeamPlusScene& scene = listener.state.scene;
    for (const MicBeamBins& bins : {scene.power1, scene.crossRe, scene.crossIm})
        EXPECT_EQ(std::ranges::count(bins, FP_SUBNORMAL, [](float x) { return std::fpclassify(x); }), 0);
}

TEST(MicBeamPlus, GivesEachDirectionItsTrackAndForgetsThemInSilence) {
    for (const auto& [delay, index] : {std::pair{0.0, kTargetTrack},
                                       {-0.5, kTargetTrack},
                                       {0.7, kAboveBeamTrack},
                                       {-2.3, kBelowBeamTrack},
                                       {2.9, kNoTrack}}) {  // longer than the way between the microphones
        Listener listener;
        listener.hearDelay(1, delay);
        // A single hop is not enough to name a source; a direction has to last.
        EXPECT_EQ(listener.state.scene.currentSource, kNoTrack);
        listener.hearDelay(20, delay);
        ASSERT_EQ(listener.state.scene.currentSource, index) << delay;
        if (index == kNoTrack)
            continue;
        EXPECT_NEAR(listener.track(index).slope, delay, 0.01);
        EXPECT_GT(listener.track(index).weight, 0.95);

        // One hop at level 0 is enough to drop the track.
        listener.hear(
            1, [](double) { return 0; }, 0);
        EXPECT_FALSE(listener.track(index).active);
    }
}

TEST(MicBeamPlus, HandsAMovingSourceOverTenDegreesBeyondTheBeam) {
    Listener listener;  // the beam's edge is at a delay of 0.61, and 10 degrees more at 0.99
    double delay = 0;
    // The source moves by 0.02 per hop so that the track can follow it, and then rests for 5 hops.
    // The delay is kept between calls, so each walk starts where the last one ended.
    const auto walkTo = [&](double goal) {
        for (; std::abs(goal - delay) > 0.01; delay += std::copysign(0.02, goal - delay))
            listener.hearDelay(1, delay);
        listener.hearDelay(5, delay);
        return std::pair(listener.track(kTargetTrack).active, listener.track(kAboveBeamTrack).active);
    };
    // On the way out the target keeps its track at 0.9, beyond the edge of 0.61, and loses it by
    // 1.1. On the way back 0.7 still belongs to the other track, and only inside the beam, at 0.5,
    // does the target get it back.
    EXPECT_EQ(walkTo(0.9), std::pair(true, false));
    EXPECT_EQ(walkTo(1.1), std::pair(false, true));
    EXPECT_EQ(walkTo(0.7), std::pair(false, true));
    EXPECT_EQ(walkTo(0.5), std::pair(true, false));
}

TEST(MicBeamPlus, SeparatesTwoKnownSourcesBinByBin) {
    Listener listener;
    // Both directions are heard in turn, so that each has its track before they are mixed.
    for (int turn = 0; turn < 2; ++turn) {
        listener.hearDelay(10, 0);
        listener.hearDelay(10, 1.5);
    }
    // Bins 205 to 358 belong to the source at a delay of 1.5 and the others to the target. The
    // slices measured below keep some bins away from these borders, where the mask changes.
    const Signal gains = listener.hear(10, [](double f) { return f > 0.4 && f < 0.7 ? 1.5 * f : 0; });
    EXPECT_NEAR(rmsDb(slice(gains, 30, 150)), 3, 0.3);
    EXPECT_NEAR(rmsDb(slice(gains, 380, 132)), 3, 0.3);
    EXPECT_LT(peak(slice(gains, 220, 120)), 0.01);
    EXPECT_EQ(gains[0], 0);
}

TEST(MicBeamPlus, LearnsTheMismatchOfTheMicrophones) {
    Listener listener;
    const auto mismatch = [](double frequency) { return 0.05 * std::sin(8 * pi * frequency); };
    listener.hear(200, mismatch);
    // The sine peaks at 0.3125, 0.4375, 0.5625 and 0.6875, where an error of 0.05 stands out most
    // from the tolerance of 0.015.
    for (const float frequency : {0.32f, 0.44f, 0.56f, 0.69f}) {  // at its peaks
        // The calibration is added to the phase heard, so it has to learn the mismatch with the
        // opposite sign; the sum should fall on the straight line of the track.
        EXPECT_NEAR(mismatch(frequency) + listener.state.scene.calibration.at(frequency),
                    listener.track(kTargetTrack).phaseAt(frequency), 0.015)
            << frequency;
    }
}

TEST(MicBeamPlus, OpensTheLowBandWhenTheTargetSetsInButNotAgainSoon) {
    Listener listener;
    // The low bins stay off the target, so only a burst can open them.
    const auto burstHops = [&](int interfererHops) {
        listener.hearDelay(interfererHops, 2);
        int hops = 0;
        for (int hop = 0; hop < 10; ++hop) {
            // Bins below 0.05 * 512 = 25.6 get a phase of 0.5, far from the target's 0, while the
            // rest belong to the target. Bin 10 is one of the low ones, so its mask opens only
            // through the burst.
            listener.hear(1, [](double frequency) { return frequency < 0.05 ? 0.5 : 0.0; });
            hops += listener.state.scene.targetMask[10] > 0.9f;
        }
        return hops;
    };
    EXPECT_EQ(burstHops(20), 4);
    // This onset comes 20 + 10 = 30 hops after the first, too soon for another opening. The next
    // one comes 230 hops after this one and opens the band for 4 hops again.
    EXPECT_EQ(burstHops(20), 0);
    EXPECT_EQ(burstHops(220), 4);
}

}  // namespace
}  // namespace qvapo::test
