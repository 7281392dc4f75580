/*
 * Tests the generic operations that change the sample rate: interpolation by a fixed-point step or
 * a float ratio, doubling through half-band filters, and conversion from 44.1 kHz to 48 and 96
 * kHz. The interpolators get short inputs with results worked out by hand, and the half-band
 * filters are judged by the spectrum of their impulse response. The converters are tested twice,
 * first by their kernel tables and then by a tone sent through in blocks. Block tests hand one
 * state from call to call and, for the converters, advance the input by the count that the state
 * reports.
 */
#include <algorithm>
#include <numbers>
#include <numeric>
#include <ranges>

#include "DSP/Primitives/Hsp/Interpolation.h"
#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

using H = CHspSystem;

/// Four outputs half a sample apart, from in[1] on.
template <typename Sample>
std::vector<Sample> halfSteps(void (H::*resample)(Sample*, const Sample*, uint32_t, CHspRateState&) const,
                              const std::vector<Sample>& in) {
    // Positions have 16 fractional bits, so 0x8000 is half a sample and 0x10000 is in[1]. Four
    // steps add 0x20000.
    CHspRateState state{.step = 0x8000, .position = 0x10000};
    std::vector<Sample> out(4);
    (kGeneric.*resample)(out.data(), in.data(), 4, state);
    EXPECT_EQ(state.position, 0x30000u);
    return out;
}

TEST(HspResampling, StepFormsInterpolateAndRound) {
    EXPECT_THAT(halfSteps(&H::ResampleLinearFloat, {0, 1, 4, 9, 16}), ElementsAre(1, 2.5, 4, 6.5));
    // Halves go to the even neighbour: 2.5 becomes 2, and 7.5 becomes 8.
    EXPECT_THAT(halfSteps(&H::ResampleLinearInt32, {0, 1, 4, 11, 16}), ElementsAre(1, 2, 4, 8));
    // Here halves are rounded down, -0.5 to -1.
    EXPECT_THAT(halfSteps(&H::ResampleLinearInt16, {0, -1, 0, -32768, 0}), ElementsAre(-1, -1, 0, -16384));
    // The spline is exact for a parabola.
    EXPECT_THAT(halfSteps(&H::ResampleCubicFloat, {0, 1, 4, 9, 16}), ElementsAre(1, 2.25, 4, 6.25));
    // The input is three times a parabola, so the exact values 6.75 and 18.75 round to 7 and 19.
    EXPECT_THAT(halfSteps(&H::ResampleCubicInt32, {0, 3, 12, 27, 48}), ElementsAre(3, 7, 12, 19));
    // Between the two peaks the spline overshoots to about 36863 and must be held at 32767. Half a
    // sample later but one, 16383.5 rounds up to 16384.
    EXPECT_THAT(halfSteps(&H::ResampleCubicInt16, {0, 32767, 32767, 0, 0}),
                ElementsAre(32767, 32767, 32767, 16384));
}

TEST(HspResampling, AUnitStepCopiesFromTheStartWhateverThePosition) {
    const Signal in = ramp(4);
    Signal out(4), second(4);
    // The position still advances by four samples and wraps in 32 bits: 0xFFFE4000 + 0x40000 =
    // 0x24000.
    CHspRateState byStep{.step = 0x10000, .position = 0xFFFE4000};
    CHspRatioState byRatio{.ratio = 1, .position = 2.25f};
    kGeneric.ResampleCubicFloat(out.data(), in.data(), 4, byStep);
    kGeneric.ResampleFloatRatio(second.data(), in.data(), 4, byRatio);
    EXPECT_EQ(out, in);
    EXPECT_EQ(second, in);
    EXPECT_EQ(byStep.position, 0x24000u);
    EXPECT_EQ(byRatio.position, 6.25f);
}

TEST(HspResampling, RatioFormKeepsOnlyTheFractionBetweenBlocks) {
    // The whole part is cut towards zero to an even number, so 3 gives 2 and -3 gives -2.
    for (const auto& [position, whole] :
         {std::pair{0.0f, 0}, {1.0f, 0}, {2.0f, 2}, {2.5f, 2}, {3.0f, 2}, {-3.0f, -2}})
        EXPECT_EQ(CHspRatioState::IntegerPosition(position), whole) << position;

    const Signal in = ramp(8, -1);
    Signal out(3);
    // Of 40.5 the fraction 0.5 remains, which reads halfway between in[1] = 0 and in[2] = 1. Three
    // steps of 1.25 then lead to 4.25.
    CHspRatioState state{.ratio = 1.25f, .position = 40.5f};
    kGeneric.ResampleFloatRatio(out.data(), in.data(), 3, state);
    EXPECT_THAT(out, ElementsAre(0.5, 1.75, 3));
    EXPECT_EQ(state.position, 4.25f);

    // Three steps of 0.25 would end at 0.75.
    state = {.ratio = 0.25f, .position = 0};  // a block that ends inside a sample moves on to the next
    kGeneric.ResampleFloatRatio(out.data(), in.data(), 3, state);
    EXPECT_EQ(state.position, 1);
}

TEST(HspHalfband, KeepsTheBandAtMinusHalfADecibelAndRejectsImages) {
    constexpr uint32_t kOutputs = 16384;
    const std::tuple<decltype(&H::InterpolateHalfband7), double, double> designs[] = {
        {&H::InterpolateHalfband7, 0.28, -95},
        {&H::InterpolateHalfband4, 0.28, -70},
        {&H::InterpolateHalfband2, 0.35, -65}};
    for (const auto& [interpolate, stopband, rejectionDb] : designs) {
        // Doubling the rate spreads the input over twice as many samples, and the impulse of 0.5
        // makes up for the gain of 2 that this needs.
        const Signal in = impulse(kOutputs / 2, 0, 0.5f);
        Signal out(kOutputs);
        CHspHalfbandState state;
        // Each call makes 64 outputs from 32 inputs, so the impulse response continues across
        // blocks through the state.
        for (size_t i = 0; i < kOutputs; i += 64)
            (kGeneric.*interpolate)(&out[i], &in[i / 2], 64, state);
        // 0.94406 is -0.5 dB.
        EXPECT_NEAR(std::abs(responseAt(out, 0, 1)), 0.94406, 1e-5);
        // Frequencies are fractions of the output rate. The input band ends at 0.25, and its
        // images lie above that.
        for (double f = stopband; f < 0.5; f += 0.007)
            EXPECT_LT(responseDbAt(out, f, 1), rejectionDb) << "at " << f;
    }
}

TEST(HspHalfband, OddCountsRoundToPairs) {
    for (const auto& [n, inputs] : {std::pair{3u, 1u}, {4, 2}, {5, 3}}) {
        // A count of 5 takes three inputs and writes six samples, one more than asked for, so the
        // buffer is sized by the inputs. The last sample must be nonzero, which shows that the
        // final pair was written.
        Signal out(2 * inputs);
        CHspHalfbandState state;
        kGeneric.InterpolateHalfband2(out.data(), Signal(inputs, 1).data(), n, state);
        EXPECT_EQ(state.inputCount, inputs);
        EXPECT_NE(out.back(), 0);
    }
}

/// The rows at the start, a quarter and half of a sample, to six decimals.
using ReferenceRows = std::array<hsp::InterpolationKernel, 3>;

double sumOf(const hsp::InterpolationKernel& row) { return std::accumulate(row.begin(), row.end(), 0.0); }

/// Every row meets the reference rows where they lie, mirrors its partner exactly, and sums to what the
/// reference rows sum to (about 0.9377 or 0.9343), in their range or within 4e-5 of it: between two of them
/// a smooth pulse may pass a little beyond both.
template <size_t Rows>
void checkKernels(const std::array<hsp::InterpolationKernel, Rows>& kernels, const ReferenceRows& reference) {
    // Checks rows 0, Rows / 4 and Rows / 2. The tolerance is half a unit of the sixth decimal.
    for (size_t quarter = 0; quarter < reference.size(); ++quarter)
        EXPECT_THAT(kernels[quarter * Rows / 4],
                    testing::Pointwise(testing::DoubleNear(5e-7), reference[quarter]))
            << "row " << quarter * Rows / 4;
    const auto [least, most] = std::ranges::minmax(reference | std::views::transform(sumOf));
    for (size_t r = 0; r < Rows; ++r) {
        // The partner of row r is Rows - 1 - r, so the row at half a sample pairs with the one
        // before it and need not be symmetric itself.
        EXPECT_TRUE(std::equal(kernels[r].begin(), kernels[r].end(), kernels[Rows - 1 - r].rbegin())) << r;
        EXPECT_THAT(sumOf(kernels[r]), testing::AllOf(testing::Ge(least - 4e-5), testing::Le(most + 4e-5)))
            << r;
    }
}

TEST(HspConverters, KernelsMeetTheirReferenceRowsAndMirrorExactly) {
    checkKernels(hsp::kernelsTo48k(),
                 {{{0.012549, -0.058588, 0.110864, 0.800520, 0.120111, -0.060641, 0.012770, 0.000300},
                   {0.007301, -0.019899, -0.033462, 0.730476, 0.333545, -0.095161, 0.014115, 0.000824},
                   {0.002964, 0.005299, -0.096265, 0.551155, 0.561884, -0.094902, 0.004448, 0.003130}}});
    checkKernels(hsp::kernelsTo96k(),
                 {{{0.011442, -0.065249, 0.129148, 0.779762, 0.133686, -0.066175, 0.011507, 0.000841},
                   {0.007404, -0.028286, -0.016910, 0.716285, 0.339127, -0.094789, 0.010540, 0.000982},
                   {0.003302, -0.001312, -0.087537, 0.549951, 0.554980, -0.086644, -0.001801, 0.003386}}});
}

TEST(HspConverters, PassAToneWithoutClicksInAnyBlockSize) {
    struct Converter {
        decltype(&H::Resample44k1To48k) process;
        uint32_t rate;
        double levelDb, residualDb;
    };
    // The levels follow from the kernel sums: 0.9377 is -0.56 dB, and 0.9343 is -0.59 dB.
    for (const Converter& c :
         {Converter{&H::Resample44k1To48k, 48000, -0.56, -75}, {&H::Resample44k1To96k, 96000, -0.59, -70}}) {
        // A quarter second of output uses about 11025 input samples; the rest of the 12000 is
        // there for the filter to read ahead.
        const Signal in = sine(1000, 44100, 12000);
        for (const uint32_t n : {1, 77, 128, 480}) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz in blocks of " << n);
            // The length is cut to whole blocks. For 48 kHz in blocks of 77 that is 155 * 77 =
            // 11935.
            Signal out(c.rate / 4 / n * n), work(2 * n + 12);
            CHspHalfbandState state;
            size_t consumed = 0;
            // The number of inputs a block uses can vary, so the next block must start where the
            // state says this one stopped. A wrong count would break the tone at the seam.
            for (size_t i = 0; i < out.size(); i += n, consumed += state.inputCount)
                (kGeneric.*c.process)(&out[i], &in[consumed], n, work.data(), state);
            EXPECT_NEAR(consumed, out.size() * 44100.0 / c.rate, 1);

            // Keeps the last fifth of a second, which leaves the start-up of the filters out of
            // the measurement.
            const Signal steady = tail(out, c.rate / 5);
            const auto found = tone(steady, 1000, c.rate);
            // Rebuilds the tone with the measured level and phase. The quarter turn is needed
            // because the measured phase refers to a cosine.
            const Signal pure =
                sine(1000, c.rate, steady.size(), std::abs(found), std::arg(found) + std::numbers::pi / 2);
            EXPECT_NEAR(toDb(std::abs(found)), c.levelDb, 0.03);
            // What remains after subtracting the tone is noise, distortion and clicks, measured
            // relative to the tone.
            EXPECT_LT(rmsDb(mixed(steady, pure, -1)) - rmsDb(pure), c.residualDb);
        }
    }
}

}  // namespace
}  // namespace qvapo::test
