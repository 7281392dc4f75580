/*
 * Checks the FFT routines against a directly computed DFT, closed-form spectra and hand-worked
 * tables. Signals are split into real and imaginary halves, run through a transform both out of
 * place and in place, then interleaved again for comparison. Inverse results come back unscaled,
 * with the power of two still owed reported through an exponent, so the tests apply that scale
 * themselves.
 */
#include "DSP/Primitives/Fft.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;

struct Split {
    Signal re;
    Signal im;

    explicit Split(Samples x) : re(x.size() / 2), im(x.size() / 2) {
        dsp_deinterleave_complex(re.data(), im.data(), x.data(), x.size());
    }
    bool operator==(const Split&) const = default;
};

using Transform = void(float*, float*, float*, float*, int*, size_t);

/// Transforms in place, having checked that the other way gives the same.
void transform(Transform function, Split& data, int& exponent, size_t size) {
    // Both calls must start from equal input, so the out-of-place one reads this copy before the
    // second overwrites data. The first also shows that a null exponent is accepted.
    Split work = data;
    Split out(Signal(2 * data.re.size()));
    function(out.re.data(), out.im.data(), work.re.data(), work.im.data(), nullptr, size);
    function(data.re.data(), data.im.data(), data.re.data(), data.im.data(), &exponent, size);
    EXPECT_EQ(out, data);
}

TEST(Fft, RealTransformMatchesTheDftAndComesBack) {
    for (size_t n = 4, log2Half = 1; n <= g_fftMaxSize; n *= 2, ++log2Half) {
        SCOPED_TRACE(n);
        const Signal x = noise(n);
        auto expected = dft(x);
        const double largest =
            std::abs(std::ranges::max(expected, {}, [](auto bin) { return std::abs(bin); }));
        // The bins at 0 and n/2 of a real signal are both real, so the packed spectrum keeps the
        // latter in the imaginary part of bin 0.
        expected[0].imag(expected[n / 2].real());

        Split data(x);
        int exponent = 0;
        transform(dsp_rfft_forward, data, exponent, n);
        EXPECT_EQ(exponent, 0);
        for (size_t k = 0; k < n / 2; ++k)
            ASSERT_LT(std::abs(std::complex<double>(data.re[k], data.im[k]) - expected[k]), 1e-6 * largest)
                << k;

        transform(dsp_rfft_inverse, data, exponent, n);
        // A round trip multiplies by n/2: for n = 8 that is 4, hence an exponent of -2 and a scale
        // of 2/8 below.
        EXPECT_EQ(exponent, -static_cast<int>(log2Half));
        EXPECT_LT(maxDifference(scaled(interleave({data.re, data.im}), 2.0 / n), x), 1e-6);
    }
}

TEST(Fft, ComplexTransformPutsARotationInItsBin) {
    constexpr size_t kPoints = 32;
    constexpr double kBin = 29;  // a negative frequency, which a real transform could not tell from bin 3
    const Signal x =
        interleave({sine(kBin, kPoints, kPoints, 1.0, std::numbers::pi / 2), sine(kBin, kPoints, kPoints)});
    Split data(x);
    int exponent = 0;

    transform(dsp_cfft_forward, data, exponent, kPoints);
    EXPECT_LT(maxDifference(data.re, impulse(kPoints, kBin, kPoints)), 1e-5);
    EXPECT_LT(peak(data.im), 1e-5);

    transform(dsp_cfft_inverse, data, exponent, kPoints);
    EXPECT_EQ(exponent, -5);
    EXPECT_LT(maxDifference(interleave({data.re, data.im}), scaled(x, kPoints)), 1e-5);
}

TEST(Fft, TablesHoldExactQuarterTurnsAndWalkInBitReversedOrder) {
    dsp_fft_init();
    EXPECT_EQ(g_fftSin[512], -1.0f);
    EXPECT_EQ(g_fftCos[512], 0.0f);
    EXPECT_EQ(g_fftBitrevNext[2047], 0u);

    std::vector<uint32_t> walk{0};
    // The links for size 1024 start at index 1024. Reversing the ten bits of 1, 2, 3 gives 512,
    // 256, 768, and the last entry, 2047, leads back to 0.
    while (walk.size() < 6)
        walk.push_back(g_fftBitrevNext[1024 + walk.back()]);
    EXPECT_THAT(walk, ElementsAre(0, 512, 256, 768, 128, 640));

    Split data(ramp(16, 0.0f));
    dsp_bitrev_permute_inplace(data.re.data(), data.im.data(), 8);
    EXPECT_THAT(data.re, ElementsAre(0, 8, 4, 12, 2, 10, 6, 14));
}

TEST(Fft, InterleavesOnTopOfItsInput) {
    const Signal x = ramp(22);
    Split data(x);
    // Room for 22 values lets the output overwrite the 11 real inputs while they are being read.
    data.re.resize(x.size());
    dsp_interleave_complex_x2(data.re.data(), data.re.data(), data.im.data(), x.size());
    EXPECT_EQ(data.re, scaled(x, 2.0));
}

}  // namespace
}  // namespace qvapo::test
