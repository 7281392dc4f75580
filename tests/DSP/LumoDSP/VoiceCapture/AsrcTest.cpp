/*
 * Checks a resampler that reads from a ring at its own pace while a writer fills it. Converter
 * plays the writer: it stores the input, reports its position and then asks for one block of 64
 * frames, and from those positions the adaptive mode has to find the ratio by itself. The tests
 * cover the filters, the choice among them, the tracking of a clock that is slightly off, and the
 * fixed and copy modes.
 */
#include "DSP/LumoDSP/VoiceCapture/Asrc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBlock = 64;
constexpr uint32_t kRingLength = 414;

/// A mono core with its ring, and a writer that reports its position.
struct Converter {
    explicit Converter(asrc_mode mode) {
        asrc_init(state, {.sampleRate = 16000, .blockFrames = kBlock},
                  {1, {{{0, ring.data(), kRingLength}}}});
        asrc_set_param(state, ASRC_MODE, static_cast<float>(mode));
    }

    // The order matters: the samples must be in the ring and the new position reported before
    // asrc_process() reads. An input longer than the 414 places would overwrite its own beginning.
    Signal block(Samples input) {
        for (const float sample : input) {
            ring[position] = sample;
            position = (position + 1) % kRingLength;
        }
        asrc_set_io_position(state, position);
        Signal output(kBlock);
        asrc_process(state, {.out = {output.data()}});
        return output;
    }

    Signal ring = Signal(kRingLength);
    uint32_t position = 0;
    AsrcState state;
};

Signal prototypeOf(const AsrcInterpolator& filter) {
    Signal points(AsrcInterpolator::kPoints);
    for (size_t x = 0; x < points.size(); ++x)
        points[x] = filter.point(x) / 128;
    return points;
}

TEST(AsrcFilters, MeetTheirGainsAndBandEdges) {
    struct Case {
        const AsrcInterpolator& filter;
        double gain, centre;
        std::vector<std::pair<double, double>> edges;  // fraction of the input rate, dB
        double stopBand;
    };
    for (const Case& c :
         {Case{asrc_wide_filter(), 0.924, 0.8543359, {{0.36, 0}, {0.42, -3}, {0.455, -6}, {0.5, -13.4}}, 0.7},
          Case{asrc_narrow_filter(),
               0.921,
               0.8669299,
               {{0.2, -1}, {0.215, -3}, {0.23, -6}, {0.3, -40}},
               0.35}}) {
        const Signal prototype = prototypeOf(c.filter);
        // The prototype has filter.phases points for each input sample, so f remains a fraction of
        // the input rate. The nominal gain is taken off, and 0 dB therefore stands for the pass
        // band.
        const auto db = [&](double f) { return responseDbAt(prototype, f, c.filter.phases) - toDb(c.gain); };
        EXPECT_NEAR(c.filter.half[AsrcInterpolator::kCentre], c.centre, 1e-7);
        EXPECT_NEAR(db(0), 0, 0.001);
        for (const auto& [frequency, level] : c.edges)
            EXPECT_NEAR(db(frequency), level, 1) << frequency;
        for (double f = 0; f < c.stopBand / 2; f += 0.01)
            EXPECT_NEAR(db(f), 0, 0.45) << f;
        // The range runs to six times the input rate because an interpolator also has to suppress
        // the images around the multiples of that rate.
        for (double f = c.stopBand; f < 6; f += 0.013)
            EXPECT_LT(db(f), -84) << f;
    }
    const AsrcDecimator& decimator = asrc_decimation_filter();
    EXPECT_NEAR(responseDbAt(decimator, 0, 1), toDb(1.0065), 0.001);
    EXPECT_LT(responseDbAt(decimator, 0.25, 1), -75);
}

TEST(Asrc, ChecksParametersAndRatios) {
    AsrcState state;
    EXPECT_EQ(asrc_set_param(state, ASRC_PARAM_COUNT, 1), CORE_BAD_INDEX);
    EXPECT_EQ(asrc_set_param(state, ASRC_FIXED_RATIO, 4), CORE_OK);
    for (const float bad : {4.01f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(asrc_set_param(state, ASRC_FIXED_RATIO, bad), CORE_OUT_OF_RANGE);

    EXPECT_FALSE(asrc_select_filter(state, 0.249f));
    EXPECT_FALSE(asrc_select_filter(state, 3.11f));
    // The ratios cross each boundary upwards and then downwards, so a filter that clung to the
    // previous choice would show. Narrow begins between 1.14 and 1.15 and decimation between 2.08
    // and 2.09 from either side.
    for (const auto& [ratio, filter] : {std::pair{0.25f, AsrcFilter::Wide},
                                        {1.15f, AsrcFilter::Narrow},
                                        {1.14f, AsrcFilter::Wide},
                                        {2.09f, AsrcFilter::Decimating},
                                        {2.08f, AsrcFilter::Narrow}}) {
        EXPECT_TRUE(asrc_select_filter(state, ratio));
        EXPECT_EQ(state.filter, filter) << ratio;
    }
}

TEST(Asrc, DecimatesFromTheThirdBlockAndFadesOutAfterAJump) {
    // 192 frames go in for each 64 that come out, a ratio of 3, which selects the decimating
    // filter.
    Converter converter(ASRC_MODE_ADAPTIVE);
    const Signal input = noise(8 * 192);
    Signal output;
    for (size_t at = 0; at < input.size(); at += 192)
        output = joined(output, converter.block(slice(input, at, 192)));

    EXPECT_EQ(peak(slice(output, 0, 2 * kBlock)), 0);
    const AsrcDecimator& filter = asrc_decimation_filter();
    for (size_t j = 2 * kBlock; j < output.size(); ++j) {
        // At j = 128 three blocks, 576 frames, have been written, and the reader stands 212
        // behind: 576 - 212 = 364 = 3 * 128 - 20.
        const size_t newest = 3 * j - 20;  // the fill of 212 frames, less the block that has just come
        double expected = 0;
        for (size_t k = 0; k < filter.size(); ++k)
            expected += double{filter[k]} * input[newest - k];
        ASSERT_NEAR(output[j], expected, 1e-6) << j;
    }

    // 210 frames instead of 192 are too great a jump to follow. The tracking stops, and the block
    // fades from the last output sample by a factor of 0.991 per sample, down to 0.57 of it at the
    // end.
    const Signal fade = converter.block(noise(210));
    EXPECT_EQ(converter.state.tracking, AsrcTracking::Idle);
    EXPECT_EQ(fade[0], output.back());
    EXPECT_NEAR(fade[63], output.back() * std::pow(0.991, 63), 1e-6);
}

TEST(Asrc, FollowsADriftingClockForTenMinutes) {
    for (const double nominal : {44100.0 / 48000, 2.0}) {
        for (const double drift : {-100e-6, 100e-6}) {
            Converter converter(ASRC_MODE_ADAPTIVE);
            const Signal ones(kRingLength, 1.0f);
            const double perBlock = kBlock * nominal * (1 + drift);
            asrc_reset_stats(converter.state);
            // 600 s at 16 kHz in blocks of 64 are 150000 blocks of 4 ms.
            for (int block = 0; block < 600 * 16000 / 64; ++block) {
                // The difference of two rounded totals gives whole frames without adding up
                // rounding errors: 58.8 per block becomes a mixture of 58 and 59 whose sum stays
                // within one frame of the exact clock.
                const auto count = std::floor((block + 1) * perBlock) - std::floor(block * perBlock);
                converter.block(Samples(ones).first(static_cast<size_t>(count)));
                // The first two blocks are allowed for finding the ratio; from the third on the
                // tracking must not be lost even once.
                ASSERT_TRUE(block < 2 || converter.state.tracking == AsrcTracking::Tracking) << block;
            }
            EXPECT_GE(converter.state.stats.minDeviation, -4);
            EXPECT_LE(converter.state.stats.maxDeviation, 4);
        }
    }
}

TEST(Asrc, HasAFixedRatioAndACopyMode) {
    Converter fixed(ASRC_MODE_FIXED);
    asrc_set_param(fixed.state, ASRC_FIXED_RATIO, 0.5f);
    const Signal input = sine(500, 8000, 100 * 32);
    Signal output;
    for (size_t at = 0; at < input.size(); at += 32)
        output = joined(output, fixed.block(slice(input, at, 32)));
    EXPECT_NEAR(toneDb(tail(output, 4000), 500, 16000), -0.69, 0.4);

    // A new distance moves the reader at once, and the tracking goes on.
    asrc_set_param(fixed.state, ASRC_EXTRA_DISTANCE, 50);
    asrc_apply_params(fixed.state);
    // 3200 frames have been written, so the writer stands at 3200 % 414 = 302 and the reader must
    // be at 302 + 32 + 50 = 384.
    EXPECT_EQ(fixed.state.read[0].position, (fixed.position + 32 + 50) % kRingLength);
    EXPECT_EQ(fixed.state.tracking, AsrcTracking::Tracking);

    Converter copy(ASRC_MODE_COPY);
    // The seed changes with the block, so a copy that came one block late would not match.
    for (uint32_t seed = 1; seed < 10; ++seed)
        EXPECT_EQ(copy.block(noise(kBlock, 1, seed)), noise(kBlock, 1, seed));
}

}  // namespace
}  // namespace qvapo::test
