/*
 * Checks the vector kernels on short arrays whose results can be worked out by hand or by a plain
 * loop. Products of spectra are judged through the convolution theorem: the expected signal is
 * transformed in the same way and the two spectra are compared. The other kernels get small whole
 * numbers, so exact equality can be asked for. The fast sine and cosine are held against the
 * standard library.
 */
#include "DSP/Primitives/VectorKernels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numbers>

#include "DSP/Primitives/Fft.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;

constexpr size_t kSize = 16;
// Sixteen real samples have nine distinct bins, so the one at half the rate shares element 0 with
// the constant one.
constexpr size_t kBins = kSize / 2;

struct Spectrum {
    std::array<float, kBins> re{};
    std::array<float, kBins> im{};

    // Even samples go to re and odd ones to im, and the transform then runs in place on the two
    // halves.
    explicit Spectrum(Samples x) {
        dsp_deinterleave_complex(re.data(), im.data(), x.data(), kSize);
        dsp_rfft_forward(re.data(), im.data(), re.data(), im.data(), nullptr, kSize);
    }
};

double distance(const Spectrum& actual, Samples expectedSignal) {
    const Spectrum expected(expectedSignal);
    return maxDifference(joined(actual.re, actual.im), joined(expected.re, expected.im));
}

TEST(VectorKernels, ProductsOfPackedSpectraAreCircularConvolutions) {
    const Audio x = noiseAudio(2, kSize);
    Signal convolution(kSize);
    for (size_t i = 0; i < kSize; ++i)
        for (size_t k = 0; k < kSize; ++k)
            convolution[(i + k) % kSize] += x[0][i] * x[1][k];

    Spectrum a(x[0]), b(x[1]), out(x[0]);
    // The product is added to the spectrum of x[0] already in out, so by linearity the result is
    // the spectrum of x[0] plus the convolution.
    vec_complex_multiply_accumulate(out.re.data(), out.im.data(), a.re.data(), a.im.data(), b.re.data(),
                                    b.im.data(), kBins);
    EXPECT_LT(distance(out, mixed(x[0], convolution)), 1e-5);
    vec_complex_multiply(out.re.data(), out.im.data(), a.re.data(), a.im.data(), b.re.data(), b.im.data(),
                         kBins);
    EXPECT_LT(distance(out, convolution), 1e-5);
    // This one writes its product over a, so it has to come last.
    vec_multiply_add_pairs(a.re.data(), a.im.data(), b.re.data(), b.im.data(), kBins);
    EXPECT_LT(distance(a, convolution), 1e-5);
}

TEST(VectorKernels, GainsAndMixesTreatBothArraysAlike) {
    const Signal a = ramp(5), b = ramp(5, 10, 10);
    Signal re(5), im(5);
    vec_multiply_pairs(re.data(), im.data(), a.data(), b.data(), a.data(), 5);
    EXPECT_EQ((Audio{re, im}), (Audio{{1, 4, 9, 16, 25}, {10, 40, 90, 160, 250}}));
    // The outputs are also inputs here. The third elements become 2 * 3 - 9 = -3 and 2 * 30 - 90 =
    // -30.
    vec_mix_two_by_two(re.data(), im.data(), a.data(), b.data(), re.data(), im.data(), 2, -1, 5);
    EXPECT_EQ((Audio{re, im}), (Audio{{1, 0, -3, -8, -15}, {10, 0, -30, -80, -150}}));
    vec_copy_pair(re.data(), im.data(), a.data(), b.data(), 5);
    vec_scale_copy_pair(re.data(), im.data(), re.data(), im.data(), 3, 5);
    EXPECT_EQ((Audio{re, im}), (Audio{scaled(a, 3), scaled(b, 3)}));
    EXPECT_EQ(vec_sum_of_squares(a.data(), b.data(), 5), 55 * 101);
}

TEST(VectorKernels, PowerSpectrumHasTheNyquistBinOnlyForAnOddCount) {
    const Signal re = ramp(6), im = ramp(6, 10, 0);
    Signal power(7, -1.0f);
    vec_power_spectrum(power.data(), re.data(), im.data(), 6);
    // Element 0 is the square of re[0] alone, element 1 is 4 + 100, and the -1 shows that a count
    // of 6 writes nothing beyond it.
    EXPECT_THAT(power, ElementsAre(1, 104, 109, 116, 125, 136, -1));
    vec_power_spectrum(power.data(), re.data(), im.data(), 7);
    // A count of 7 adds the square of im[0], 100, as the last bin, without reading a seventh
    // input.
    EXPECT_THAT(power, ElementsAre(1, 104, 109, 116, 125, 136, 100));
}

TEST(VectorKernels, FastSineAndCosineTakeHalfTurns) {
    float cosine = 0, sine = 0;
    for (int i = -10000; i <= 10000; ++i) {
        const float halfTurns = static_cast<float>(i) / 10000;
        fast_sin_cos(cosine, sine, halfTurns);
        ASSERT_NEAR(cosine, std::cos(std::numbers::pi * halfTurns), 1e-6) << halfTurns;
        ASSERT_NEAR(sine, std::sin(std::numbers::pi * halfTurns), 1e-6) << halfTurns;
    }
    // The return value is the angle brought into one turn from -1 up to but not including 1: 2.25
    // - 2 = 0.25, -3.5 + 4 = 0.5 and 1 - 2 = -1.
    for (auto [angle, reduced] : {std::pair{2.25f, 0.25f}, {-3.5f, 0.5f}, {1.0f, -1.0f}, {1e12f, -1.0f}})
        EXPECT_EQ(fast_sin_cos(cosine, sine, angle), reduced) << angle;
}

}  // namespace
}  // namespace qvapo::test
