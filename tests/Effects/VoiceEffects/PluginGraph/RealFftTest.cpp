/*
 * Compares the in-place real transform with a directly summed discrete Fourier transform at
 * lengths from 2 to 16384, then runs the inverse on the same buffer and expects the input back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Effects/VoiceEffects/PluginGraph/RealFft.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

TEST(RealFft, MatchesTheDefinitionAndInvertsAtEverySize) {
    for (unsigned order = 1; order <= 14; ++order) {
        const size_t n = size_t{1} << order;
        const CCosineSineTable table(n);
        const Signal input = noise(n);
        Signal x = input;
        RealFftForward(x.data(), n, order, table.twiddles());

        // An odd step reaches every kind of bin in the long transforms.
        double error = 0, power = 0;
        // Up to n = 128 the step is 1, so each bin is compared; at n = 16384 it is 128 | 1 = 129.
        for (size_t k = 0; k < n; k += n / 128 | 1) {
            std::complex<double> expected;
            for (size_t t = 0; t < n; ++t)
                expected += std::polar(1.0, -2 * M_PI * (k * t % n) / n) * double{input[t]};
            const SpectralBin bin = packedBin(x.data(), n, k);
            error += std::norm(std::complex<double>(bin.re, bin.im) - expected);
            power += std::norm(expected);
        }
        EXPECT_LT(std::sqrt(error / power), 1e-5) << n;

        RealFftInverse(x.data(), n, order, table.twiddles());
        // Neither direction scales, so the round trip comes back n times too large.
        EXPECT_LT(maxDifference(scaled(x, 1.0 / n), input), 1e-5) << n;
    }
}

}  // namespace
}  // namespace qvapo::test
