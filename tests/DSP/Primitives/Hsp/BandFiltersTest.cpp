/*
 * Runs the half-band splitter and combiner on tones, impulses and noise. The split turns 48 kHz
 * input into a low and a high band at half the rate, and the combiner or interpolator rebuilds the
 * full rate from them. Both work on mutable copies of constant starting states, so no test
 * inherits another's filter history.
 */
#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kFrames = 4096;
constexpr CHspBandSplitState<float, 4, 4> kSplitter{{kHalfBandSetP, kHalfBandSetQ}, 0.5f};
constexpr CHspBandCombState<float, 4, 4> kCombiner{kHalfBandSetQ, kHalfBandSetP};

Audio split(const Signal& in, decltype(&CHspSystem::BandSplit4x4) process = &CHspSystem::BandSplit4x4) {
    auto state = kSplitter;
    Audio bands(2, Signal(kFrames / 2));
    // The state carries over between blocks of 64 input samples, and each block yields 32 per
    // band, hence the index i / 2.
    for (size_t i = 0; i < kFrames; i += 64)
        (kGeneric.*process)(&bands[0][i / 2], &bands[1][i / 2], &in[i], 64, state);
    return bands;
}

TEST(HspBandFilters, SplitSendsEachToneToItsBand) {
    for (const auto& [hz, band] : {std::pair{3000, 0}, {20000, 1}}) {
        const Audio bands = split(sine(hz, 48000, kFrames));
        // A full-scale sine has an RMS of -3.01 dB. Taking the last 1200 of 2048 samples leaves
        // out the filters' settling.
        EXPECT_NEAR(rmsDb(tail(bands[band], 1200)), -3.01, 0.01) << hz;
        EXPECT_LT(rmsDb(tail(bands[1 - band], 1200)), -3.01 - 95) << hz;
    }
}

TEST(HspBandFilters, SplitThenCombineIsFlat) {
    for (const auto& [analyse, combine] : {std::pair{&CHspSystem::BandSplit4x4, &CHspSystem::BandCombine4x4},
                                           {&CHspSystem::BandSplit2x2, &CHspSystem::BandCombine2x2}}) {
        const Audio bands = split(impulse(kFrames), analyse);
        auto state = kCombiner;
        Signal out(kFrames);
        (kGeneric.*combine)(out.data(), bands[0].data(), bands[1].data(), kFrames / 2, state);
        // 11900 and 12000 Hz lie at the crossover, where both bands contribute and a phase error
        // between them would show as a dip.
        for (const double hz : {100, 6000, 11900, 12000, 20000})
            EXPECT_NEAR(responseDbAt(out, hz, 48000), 0, 0.01) << hz;
    }
}

TEST(HspBandFilters, InterpolationIsCombiningWithAnEmptyHighBand) {
    const Signal low = noise(64);
    for (const auto& [interpolate, combine] :
         {std::pair{&CHspSystem::BandInterpolate4x4, &CHspSystem::BandCombine4x4},
          {&CHspSystem::BandInterpolate2x2, &CHspSystem::BandCombine2x2}}) {
        auto first = kCombiner, second = kCombiner;
        Signal out(128), expected(128);
        (kGeneric.*interpolate)(out.data(), low.data(), 64, first);
        (kGeneric.*combine)(expected.data(), low.data(), Signal(64).data(), 64, second);
        EXPECT_EQ(out, expected);
    }
}

TEST(HspBandFilters, SilenceEndsInExactZeros) { EXPECT_THAT(tail(split(impulse(kFrames))[0], 256), Each(0)); }

}  // namespace
}  // namespace qvapo::test
