/*
 * Checks the biquad designs against filter theory and the processing routines against simpler ways
 * of computing the same output. Most tests build coefficients with designed and use filtered as
 * the reference, which runs whole signals through one section after another. Block-wise, ramped
 * and mid-side processing must then agree with it or with a recursion written out by hand. The
 * routines take their history from the caller, so a test that splits a signal passes the same
 * state to successive blocks.
 */
#include "DSP/Primitives/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr double kRate = 48000;
// In radians per sample, as the design functions expect: 2 * pi / 48 = 0.131.
constexpr double kOneKilohertz = 2 * std::numbers::pi * 1000 / kRate;

Signal filtered(Signal x, std::span<const dsp_biquad_coefs> sections) {
    for (const dsp_biquad_coefs& coefs : sections) {
        // A new state for each section: the signal is complete, so no history has to outlive the
        // call.
        dsp_biquad_state state;
        dsp_biquad_process(x.data(), x.data(), coefs, state, x.size());
    }
    return x;
}

// Reads the gain off the impulse response, which must have died away within its 4096 samples.
double gainDbAt(std::span<const dsp_biquad_coefs> sections, double hz) {
    return responseDbAt(filtered(impulse(4096), sections), hz, kRate);
}

// Returns what a design function writes through its first parameter. type_identity_t keeps the
// arguments out of type deduction, so an int such as 2 converts to the parameter type instead of
// clashing with it.
template <class Coefs, class... Args>
Coefs designed(void (*design)(Coefs&, Args...), std::type_identity_t<Args>... args) {
    Coefs coefs;
    design(coefs, args...);
    return coefs;
}

TEST(BiquadDesign, ResponsesMatchTheory) {
    struct Case {
        const char* name;
        std::vector<dsp_biquad_coefs> sections;
        std::vector<std::pair<double, double>> dbAtHz;
    };
    const auto lowpass4 = designed(dsp_design_butterworth4_lowpass, kOneKilohertz);
    const auto highpass4 = designed(dsp_design_butterworth4_highpass, kOneKilohertz);
    // At the corner a second-order pass filter has the gain of its Q, 20 * log10(2) = 6.02 dB, and
    // a shelf has half its gain in dB. The two shelves complement each other: 12 - 11.10 = 0.90 at
    // 500 Hz.
    const Case cases[] = {
        {"low-pass", {designed(dsp_design_lowpass_biquad, kOneKilohertz, 2)}, {{0, 0}, {1000, 6.02}}},
        {"high-pass", {designed(dsp_design_highpass_biquad, kOneKilohertz, 2)}, {{24000, 0}, {1000, 6.02}}},
        {"low-pass 4", {lowpass4[0], lowpass4[1]}, {{0, 0}, {1000, -3.02}, {2000, -24.25}}},
        {"high-pass 4", {highpass4[0], highpass4[1]}, {{24000, 0}, {1000, -3.02}, {500, -24.14}}},
        {"low shelf",
         {designed(dsp_design_low_shelf, kOneKilohertz, 1, 12)},
         {{0, 12}, {500, 11.10}, {1000, 6}, {24000, 0}}},
        {"high shelf",
         {designed(dsp_design_high_shelf, kOneKilohertz, 1, -12)},
         {{0, 0}, {500, -0.90}, {1000, -6}, {24000, -12}}},
    };
    for (const Case& c : cases)
        for (auto [hz, db] : c.dbAtHz)
            EXPECT_NEAR(gainDbAt(c.sections, hz), db, 0.02) << c.name << " at " << hz << " Hz";
}

TEST(BiquadDesign, DegenerateRequestsStaySafe) {
    constexpr dsp_biquad_coefs kPassThrough{0, 0, 1, 0, 0};
    // A high-pass with its corner at 0 has nothing to remove and must become an exact copy.
    EXPECT_EQ(designed(dsp_design_highpass_biquad, 0, 0.7), kPassThrough);
    EXPECT_EQ(designed(dsp_design_butterworth4_highpass, 0), (dsp_biquad2_coefs{kPassThrough, kPassThrough}));

    // Too steep a shelf gets beta = 0.01. At a quarter of the rate and A = 10, a2 is (11 - beta) / (11 +
    // beta).
    EXPECT_NEAR(designed(dsp_design_low_shelf, std::numbers::pi / 2, 100, 40).negA2, -10.99 / 11.01, 1e-6);
}

TEST(Biquad, SilenceSettlesOnTheOffsetsAndNeverTurnsDenormal) {
    // At pi / 2 the cosine is 0, and with Q = 0.5 alpha is 1, so both feedback terms vanish. What
    // is left for silent input is the sum of the offsets, 2e-10.
    const auto coefs = designed(dsp_design_lowpass_biquad, std::numbers::pi / 2, 0.5);  // no feedback left
    EXPECT_NEAR(filtered(Signal(8), std::array{coefs}).back(), 2e-10, 1e-16);

    // 20000 samples are far more than the tail needs to sink below the normal float range, if
    // nothing held it up.
    for (float y : filtered(impulse(20000), designed(dsp_design_butterworth4_highpass, kOneKilohertz)))
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL);
}

TEST(Biquad, CascadeInBlocksEqualsItsSectionsInOneGo) {
    const auto coefs = designed(dsp_design_butterworth4_lowpass, kOneKilohertz);
    Signal x = noise(70);
    const Signal expected = filtered(x, coefs);
    dsp_biquad2_state states;
    // Blocks of 7 divide the 70 samples evenly; the states must carry over, or the block edges
    // would differ.
    for (size_t at = 0; at < x.size(); at += 7)
        dsp_biquad_cascade2_process(&x[at], &x[at], coefs, states, 7);
    EXPECT_EQ(x, expected);
}

TEST(Biquad, GlideMovesEveryCoefficientLinearlyToItsTarget) {
    constexpr size_t kFrames = 64;
    const auto from = designed(dsp_design_lowpass_biquad, 1.0, 0.7);
    const auto to = designed(dsp_design_highpass_biquad, 2.0, 1.0);
    // The two leading zeros stand in for the empty history, so the recursion can look back from i
    // = 2.
    const Signal x = joined(Signal(2), noise(kFrames));
    Signal expected(x.size());
    for (size_t i = 2; i < x.size(); ++i) {
        const auto now = [&](auto member) {
            // The first frame uses the start coefficients unchanged and the last is 63/64 of the
            // way, so the target is reached only after the block.
            return std::lerp(from.*member, to.*member, (i - 2.0f) / kFrames);
        };
        using C = dsp_biquad_coefs;
        expected[i] = now(&C::negA1) * expected[i - 1] + now(&C::negA2) * expected[i - 2] +
                      now(&C::b0) * x[i] + now(&C::b1) * x[i - 1] + now(&C::b2) * x[i - 2];
    }

    dsp_biquad_coefs coefs = from, step;
    dsp_biquad_state state;
    Signal y = x;
    dsp_biquad_ramp_step(step, to, coefs, 1.0f / kFrames);
    for (float* block : {&y[2], &y[2 + kFrames / 2]}) {
        dsp_biquad_process_ramped(block, block, coefs, step, state, kFrames / 2);
        // Processing a ramped block has to be followed by this call, so that the second half
        // starts where the first one ended.
        dsp_biquad_ramp_advance(coefs, step, kFrames / 2);
    }
    EXPECT_LT(maxDifference(y, expected), 1e-5);
    // After both advances the coefficients must have arrived at the target; they are compared by
    // their effect, as summed steps may round.
    EXPECT_LT(maxDifference(filtered(x, std::array{coefs}), filtered(x, std::array{to})), 1e-5);
}

TEST(Biquad, FirstOrderSectionKeepsItsHistoryBetweenBlocks) {
    Signal x = impulse(4);
    dsp_first_order_state state;
    // With feedback 0.5 and weights 2 and 3, the impulse gives 2, then 0.5 * 2 + 3 = 4, then 2 and
    // 1. The split after one sample makes the 4 depend on both stored values.
    dsp_first_order_process(&x[0], &x[0], {0.5f, 2, 3}, state, 1);
    dsp_first_order_process(&x[1], &x[1], {0.5f, 2, 3}, state, 3);
    EXPECT_EQ(x, (Signal{2, 4, 2, 1}));
}

TEST(Biquad, CircularFirConvolvesAcrossBlocks) {
    // taps counts the stored samples, so there is one coefficient more. With 0 the filter is a
    // plain gain with an empty store; with 7 the history reaches over more than one block of 5.
    for (size_t taps : {0, 1, 2, 7}) {
        const Signal coefs = noise(taps + 1, 1.0, 5);
        Signal x = noise(30), expected(x.size()), store(taps);
        for (size_t k = 0; k <= taps; ++k)
            expected = mixed(expected, delayed(x, k), coefs[k]);

        dsp_fir_history history;
        dsp_delay_line_init(history, store.data(), taps);
        for (size_t at = 0; at < x.size(); at += 5)
            dsp_fir_process_circular(&x[at], &x[at], coefs.data(), history, taps, 5);
        EXPECT_LT(maxDifference(x, expected), 1e-6) << taps;
    }
}

// Runs the mid-side routines with one or two sections per chain, as given by the test parameter.
// The references apply the same number of sections with filtered, and the matrix is then written
// out with mixed.
class MidSideChains : public testing::TestWithParam<size_t> {
protected:
    // Not a multiple of four, so work done in groups of samples leaves a remainder.
    static constexpr size_t kFrames = 21;

    Signal throughFirst(const Signal& x) const { return filtered(x, std::span(first).first(GetParam())); }
    Signal throughSecond(const Signal& x) const { return filtered(x, std::span(second).first(GetParam())); }

    const dsp_biquad2_coefs first = designed(dsp_design_butterworth4_lowpass, 1.0);
    const dsp_biquad2_coefs second = designed(dsp_design_butterworth4_highpass, 0.5);
    const Audio in = noiseAudio(2, kFrames);
    Signal scratch = Signal(2 * kFrames);
};

TEST_P(MidSideChains, FilterEachChannelBeforeTheMatrix) {
    const auto run = [&](Signal& mid, Signal& side) {
        dsp_biquad2_state left, right;
        // The interleaved input is a temporary, which lives until the call has returned.
        dsp_filter_stereo_to_mid_side(mid.data(), side.data(), interleave(in).data(), scratch.data(),
                                      first.data(), second.data(), left.data(), right.data(), GetParam(),
                                      kFrames);
    };
    Signal mid(kFrames), side(kFrames), both(kFrames);
    run(mid, side);
    // With one buffer for both outputs, the mid signal must be what remains.
    run(both, both);
    EXPECT_EQ(mid, scaled(mixed(throughFirst(in[0]), throughSecond(in[1])), 0.5));
    EXPECT_EQ(side, scaled(mixed(throughFirst(in[0]), throughSecond(in[1]), -1), 0.5));
    EXPECT_EQ(both, mid);
}

TEST_P(MidSideChains, FilterSumAndDifferenceAfterTheMatrix) {
    Signal stereo(2 * kFrames);
    dsp_biquad2_state sum, difference;
    dsp_filter_mid_side_to_stereo(stereo.data(), in[0].data(), in[1].data(), scratch.data(), first.data(),
                                  second.data(), sum.data(), difference.data(), GetParam(), kFrames);
    // The sum and difference are not halved here, unlike on the way to mid and side.
    EXPECT_EQ(stereo,
              interleave({throughFirst(mixed(in[0], in[1])), throughSecond(mixed(in[0], in[1], -1))}));
}

// The chains hold two sections, so a larger value would reach past their end.
INSTANTIATE_TEST_SUITE_P(Sections, MidSideChains, testing::Values(1, 2));

}  // namespace
}  // namespace qvapo::test
