/*
 * Checks the spectrum kernels of `kGeneric` against a plain DFT and values worked out by hand.
 * Real spectra are packed into `size` floats: the real part of bin k sits at k, its imaginary part
 * at size - k, and the purely real bins 0 and size / 2 take one slot each. Each test fills its own
 * buffers.
 */
#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

using testing::FloatEq;

TEST(HspSpectra, FftMatchesTheDftAndInverts) {
    const std::tuple<size_t, decltype(&CHspSystem::RealFftForward1024),
                     decltype(&CHspSystem::RealFftInverse1024)>
        sizes[] = {{1024, &CHspSystem::RealFftForward1024, &CHspSystem::RealFftInverse1024},
                   {2048, &CHspSystem::RealFftForward2048, &CHspSystem::RealFftInverse2048}};
    for (const auto& [size, forward, inverse] : sizes) {
        const Signal in = noise(size);
        const auto bins = dft(in);
        Signal expected(size);
        for (size_t i = 0; i < size; ++i)
            expected[i] = i <= size / 2 ? bins[i].real() : bins[size - i].imag();

        Signal buf = joined(in, in), scratch(2 * size);
        (kGeneric.*forward)(buf.data(), scratch.data());
        EXPECT_LT(maxDifference(slice(buf, 0, size), expected), 1e-5 * peak(expected)) << size;
        (kGeneric.*inverse)(buf.data(), scratch.data());
        EXPECT_LT(maxDifference(slice(buf, 0, size), in), 1e-6) << size;
    }
}

TEST(HspSpectra, LayoutsConvertBothWays) {
    const Signal packed = ramp(6);
    Signal complex(12), back(6);
    // Packed 1..6 holds bins 1, 2 + 6i, 3 + 5i and 4; the upper half repeats bins 2 and 1
    // conjugated.
    kGeneric.UnpackHalfSpectrum(complex.data(), packed.data(), 6);
    EXPECT_THAT(complex, ElementsAre(1, 0, 2, 6, 3, 5, 4, 0, 3, -5, 2, -6));
    kGeneric.PackHalfSpectrum(back.data(), complex.data(), 6);
    EXPECT_EQ(back, packed);

    Signal buf = ramp(16);
    kGeneric.RealToComplexInPlace(buf.data(), 8);
    EXPECT_EQ(buf, interleave({ramp(8), Signal(8)}));
    kGeneric.ComplexToRealInPlace(buf.data(), 8);
    EXPECT_EQ(slice(buf, 0, 8), ramp(8));
}

TEST(HspSpectra, CoherenceComparesLevelsThroughAnUnconjugatedProduct) {
    // Bin 1 is 1 + 2i in both; bin 2 is 3 against i; bin 3 is below the floor.
    const Signal first{9, 1, 3, 0.1f, 9, 0, 0, 2}, second{9, 1, 0, 0, 9, 0, 1, 2};
    Audio out(5, Signal(4, NAN));
    kGeneric.ComputeCoherence(out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(),
                              first.data(), second.data(), 0.5f, 8);
    // Bin 1 gives (1 + 2i)^2 = -3 + 4i, where a conjugated product would give 5. Coherence fits 2
    // * |cross| / (sum of powers), so bin 2 has 2 * 3 / (9 + 1) = 0.6.
    EXPECT_THAT(out[0], ElementsAre(0, 5, 9, FloatEq(0.01f)));
    EXPECT_THAT(out[1], ElementsAre(0, 5, 1, 0));
    EXPECT_THAT(out[2], ElementsAre(0, -3, 0, 0));
    EXPECT_THAT(out[3], ElementsAre(0, 4, 3, 0));
    EXPECT_THAT(out[4], ElementsAre(1, 1, 0.6f, 1));
}

TEST(HspSpectra, MaskScalesEachRegionByItsOwnGain) {
    const Signal mask{9, 0, 1, 0.5f};
    const auto masked = [&](uint32_t split) {
        Signal buf(8, 1);
        kGeneric.ApplySpectralMask(buf.data(), buf.data(), mask.data(), split, 0.25f, 7, 8, 3, 8);
        return buf;
    };
    // From the split upwards the results fit 8 * (1 - 0.25 * (1 - mask)): masks 0, 1 and 0.5 give
    // 6, 8 and 7. Below it bin 1 takes 3, and bin 0 stays at 1 either way.
    EXPECT_THAT(masked(2), ElementsAre(1, 3, 8, 7, 7, 7, 8, 3));
    EXPECT_THAT(masked(0), ElementsAre(1, 6, 8, 7, 7, 7, 8, 6));
}

TEST(HspSpectra, DecorrelationKeepsSmoothingBelowItsFloor) {
    Audio mean{{4, 0}, {0, 0}, {4, 0}, {0, 0}};
    const Audio now{{52, 1}, {100, 8}, {0, 1}, {16, 1}};
    Signal out(2);
    kGeneric.ComputeSmoothedDecorrelation(out.data(), mean[0].data(), mean[1].data(), mean[2].data(),
                                          mean[3].data(), now[0].data(), now[1].data(), now[2].data(),
                                          now[3].data(), 0.75f, 0.5f, 4);
    // Averages move by a quarter: 0.75 * 4 + 0.25 * 52 = 16. Bin 1 would give 1 - 0.5 without the
    // floor; its output is 0, yet its averages still advance.
    EXPECT_EQ(mean, (Audio{{16, 0.25f}, {25, 2}, {3, 0.25f}, {4, 0.25f}}));
    EXPECT_THAT(out, ElementsAre(1 - 5.0 / 20, 0));
}

TEST(HspSpectra, DecorrelationAveragesEndInExactZeros) {
    float out = 0, power1 = 1, power2 = 1, crossRe = -1, crossIm = 1;
    const float silent = 0;
    // Rounding alone would stall this decay among the denormals, where 0.9 * 4 units rounds back
    // to 4 units.
    for (int frame = 0; frame < 2000; ++frame)
        kGeneric.ComputeSmoothedDecorrelation(&out, &power1, &power2, &crossRe, &crossIm, &silent, &silent,
                                              &silent, &silent, 0.9f, 1e-3f, 2);
    EXPECT_THAT((std::array{power1, power2, crossRe, crossIm}), Each(0));
}

}  // namespace
}  // namespace qvapo::test
