/*
 * Drives the equaliser core through its parameters and judges it by its output: settled response,
 * glides between settings and stability. The fixture keeps one core for the whole test, so
 * settings and filter history carry over from one `run` to the next. A measurement therefore first
 * lets the core settle. The last test leaves the core out and checks the filter design functions
 * directly.
 */
#include "DSP/LumoDSP/EqDynamics/Eq.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kBlock = 128;

class EqCore : public testing::Test {
protected:
    void init(eq_config_word word, uint32_t rate = 48000, uint32_t upperBands = 0) {
        eq_init(core, {.sampleRate = rate, .blockFrames = kBlock, .upperBands = upperBands}, word);
    }

    void set(std::initializer_list<std::pair<uint32_t, float>> values) {
        // ASSERT leaves only this helper when a value is refused; the test itself goes on.
        for (const auto& [index, value] : values)
            ASSERT_EQ(eq_set_param(core, index, value), CORE_OK) << index;
    }

    /// The left channel's output. Its first upper band gets ones, and leaves them in `upper`.
    Signal run(Signal input) {
        Signal output(input.size());
        upper.assign(input.size(), 1.0f);
        // The length of the input has to be a multiple of kBlock, or the last block would reach
        // past its end.
        for (size_t at = 0; at < input.size(); at += kBlock) {
            band_table io{.in = {&input[at]}, .out = {&output[at]}};
            io.inBand[0][0] = io.outBand[0][0] = &upper[at];
            eq_process(core, io);
        }
        return output;
    }

    Signal runOnes(size_t blocks) { return run(Signal(blocks * kBlock, 1.0f)); }

    double settledDbAt(double hz, double rate = 48000) {
        // 200 blocks of silence let the design and the glides finish and the old history die away.
        // Only then does the impulse response show the final setting.
        run(Signal(200 * kBlock));
        return responseDbAt(run(impulse(64 * kBlock)), hz, rate);
    }

    eq_state core;
    Signal upper;
};

TEST_F(EqCore, RefusesWhatIsOutOfRange) {
    // No rate is known before init, so even 1000 Hz is out of range. Afterwards the limit follows
    // the rate: 32000 Hz allows centres up to 16000.
    EXPECT_EQ(eq_set_param(core, EQ_CENTRE_HZ, 1000), CORE_OUT_OF_RANGE);
    init({}, 32000);
    const std::tuple<uint32_t, float, float> kRanges[] = {
        {EQ_ENABLE, 0, 1},         {EQ_PREAMP_DB, -12, 12},     {EQ_GAIN_DB + 9, -48, 48},
        {EQ_CENTRE_HZ, 20, 16000}, {EQ_WIDTH_HZ + 9, 1, 12000}, {EQ_LAYOUT, 0, 19}};
    for (const auto& [index, min, max] : kRanges) {
        set({{index, min}, {index, max}});
        for (const float bad : {min - 0.5f, max + 0.5f, std::nanf("")})
            EXPECT_EQ(eq_set_param(core, index, bad), CORE_OUT_OF_RANGE) << index;
        // The refused values have not replaced the last accepted one.
        EXPECT_EQ(core.pending[index], max);
    }
    EXPECT_EQ(eq_set_param(core, EQ_PARAM_COUNT, 0), CORE_BAD_INDEX);
    init({.type = EQ_TYPE_GRAPHIC}, 96000);
    EXPECT_EQ(eq_set_param(core, EQ_WIDTH_HZ, 100), CORE_BAD_INDEX);
    // Half the rate would be 48000 here, yet the centre is refused above 24000.
    EXPECT_EQ(eq_set_param(core, EQ_CENTRE_HZ, 24001), CORE_OUT_OF_RANGE);
}

TEST_F(EqCore, TheOuterBandsAreShelvesUnlessAllArePeaks) {
    for (const auto& [type, edgeDb] : {std::pair{EQ_TYPE_PARAMETRIC, 6.0}, {EQ_TYPE_PEAKS, 0.0}}) {
        init({.type = type, .bands = 6});
        set({{EQ_ENABLE, 1}, {EQ_GAIN_DB, 6}, {EQ_GAIN_DB + 5, -6}});
        // A shelf holds its full gain out to the edge of the spectrum, while a peak has fallen
        // back to 0 dB at 0 Hz and at half the rate.
        EXPECT_NEAR(settledDbAt(0), edgeDb, 0.01);
        EXPECT_NEAR(settledDbAt(24000), -edgeDb, 0.01);
    }
    EXPECT_NEAR(settledDbAt(500), 6.0, 0.05);
}

TEST_F(EqCore, AShelfReachesHalfItsGainAtTheCornerThatItsWidthGives) {
    init({.bands = 2});
    set({{EQ_ENABLE, 1}, {EQ_GAIN_DB, 10}, {EQ_CENTRE_HZ, 300}, {EQ_WIDTH_HZ, 450}});
    // The corner is 300 + 300 = 600 Hz, where half of the 10 dB is reached.
    EXPECT_NEAR(settledDbAt(300 + 450 * 2 / 3), 5.0, 0.01);
    set({{EQ_GAIN_DB, 0}, {EQ_GAIN_DB + 1, 10}, {EQ_CENTRE_HZ + 1, 8000}, {EQ_WIDTH_HZ + 1, 4000}});
    // 1.365 * 4000 - 455 is 5005, and 0.45 times that is 2252.25, so the corner lies at 5747.75
    // Hz.
    EXPECT_NEAR(settledDbAt(8000 - 0.45 * (1.365 * 4000 - 455)), 5.0, 0.01);
}

TEST_F(EqCore, GlidesThePreampThenTheUpperBandsAndBackWhenSwitchedOff) {
    constexpr size_t kGlide = 4 * kBlock;
    const float gain = static_cast<float>(fromDb(6));
    const Signal up = ramp(kGlide, 1.0f, (gain - 1) / kGlide), down = ramp(kGlide, gain, (1 - gain) / kGlide);
    const Signal low(kGlide, 1.0f), high(kGlide, gain);

    init({}, 48000, 1);
    set({{EQ_ENABLE, 1}});
    // One block passes between the two settings, so the preamp changes on an equaliser that is
    // already on.
    runOnes(1);
    set({{EQ_PREAMP_DB, 6}});
    // Twelve blocks are three glides of 512 samples: the main band rises in the first, the upper
    // band in the second, and both hold the gain in the third.
    EXPECT_LT(maxDifference(runOnes(12), joined(up, joined(high, high))), 1e-4);
    EXPECT_LT(maxDifference(upper, joined(low, joined(up, high))), 1e-4);

    set({{EQ_ENABLE, 0}});
    EXPECT_LT(maxDifference(runOnes(8), joined(down, low)), 1e-4);
    EXPECT_LT(maxDifference(upper, joined(high, down)), 1e-4);
    const Signal input = noise(kGlide);
    // Once switched off and settled, the samples must come through exactly, not just closely.
    EXPECT_EQ(run(input), input);
    EXPECT_EQ(upper, low);
}

TEST_F(EqCore, TheGraphicTypeSolvesForNineBlocksAndThenGlidesWithoutAClick) {
    init({.type = EQ_TYPE_GRAPHIC});
    set({{EQ_ENABLE, 1}, {EQ_GAIN_DB + 5, 12}, {EQ_GAIN_DB + 6, -12}});
    const Signal input = sine(1000, 48000, 64 * kBlock, 0.1);
    const Signal output = run(input);
    // The first eight blocks pass unchanged while the gains are being solved, and the ninth is the
    // first to differ.
    EXPECT_LT(maxDifference(slice(output, 0, 8 * kBlock), slice(input, 0, 8 * kBlock)), 1e-7);
    EXPECT_GT(maxDifference(slice(output, 8 * kBlock, kBlock), slice(input, 8 * kBlock, kBlock)), 1e-7);
    // A click would spread over the whole spectrum, so what lies above 8 kHz must stay 50 dB below
    // the 1 kHz tone.
    EXPECT_LT(bandLevelDb(output, 8000, 24000, 48000), rmsDb(output) - 50);
}

TEST_F(EqCore, DesignsAgainAfterASecondInitAndIsNeverSilentMeanwhile) {
    set({{EQ_ENABLE, 1}, {EQ_PREAMP_DB, -3}, {EQ_GAIN_DB + 5, 9}});
    for (const uint32_t rate : {48000, 44100}) {
        init({}, rate);
        // The settings were made before init and survive it, but the first sample still passes at
        // its own level. Once settled, -3 dB of preamp and 9 dB of band gain make 6 dB.
        EXPECT_NEAR(runOnes(1)[0], 1.0f, 1e-6);
        EXPECT_NEAR(settledDbAt(1000, rate), 6.0, 0.02);
    }
}

TEST_F(EqCore, ANarrowPeakAtHalfTheRateDoesNotRunAway) {
    init({.type = EQ_TYPE_PEAKS, .bands = 1});
    set({{EQ_ENABLE, 1}, {EQ_CENTRE_HZ, 24000}, {EQ_WIDTH_HZ, 1.1f}});
    for (const float gainDb : {45.0f, 46.0f, 47.0f, 48.0f}) {
        set({{EQ_GAIN_DB, gainDb}});
        // The core is not reset between the gains, so growth at one of them would carry into the
        // next. After the quiet noise, a block of silence shows what the filter still rings with.
        run(noise(1000 * kBlock, 1e-3));
        EXPECT_LT(peak(run(Signal(kBlock))), 1.0) << gainDb;
    }
}

TEST_F(EqCore, TheOverrideLeavesAllButPositionOneAlone) {
    init({.channelOverride = true});
    set({{EQ_ENABLE, 1}, {EQ_PREAMP_DB, 6}, {EQ_LAYOUT, DSP_LAYOUT_7_1}});
    Audio audio(3, Signal(kBlock, 1.0f));
    const ChannelSet channels{audio[0].data(), audio[1].data(), audio[2].data()};
    eq_process(core, {.in = channels, .out = channels});
    EXPECT_EQ(audio[0].back(), 1.0f);
    // A 6 dB glide takes four blocks, so after one block the level is near 1 + 0.995 / 4, about
    // 1.25.
    EXPECT_GT(audio[1].back(), 1.2f);
    EXPECT_EQ(audio[2].back(), 1.0f);
}

TEST_F(EqCore, FlushesOnlyDenormalHistory) {
    // Normal floats end near 1.18e-38, so 1e-40 and 1e-39 are denormal while 1e-30 is only small
    // and must stay.
    core.history.back() = {-1e-40f, 1e-30f, 1e-39f, -0.5f};
    eq_flush_denormals(core);
    const auto [x2, x1, y2, y1] = core.history.back();
    EXPECT_EQ((Signal{x2, x1, y2, y1}), (Signal{0.0f, 1e-30f, 0.0f, -0.5f}));
}

TEST(EqDesign, EveryAcceptedSettingIsStable) {
    for (const float rate : {8000.0f, 16000.0f, 48000.0f, 192000.0f}) {
        for (const float centreHz : {20.0f, 100.0f, 0.1f * rate, 0.42f * rate, 0.499f * rate, 0.5f * rate}) {
            for (const float widthHz : {1.0f, 14.0f, 370.0f, 4000.0f, 10000.0f, 12000.0f}) {
                eq_geometry band;
                // Turns hertz into radians per sample. The grid includes centres at exactly half
                // the rate and widths beyond the rate itself, such as 12000 Hz at 8000.
                band.setCentre(centreHz * 6.2831855f / rate);
                band.setWidth(widthHz * 6.2831855f / rate);
                for (const auto design : {eq_design_low_shelf, eq_design_high_shelf, eq_design_peak}) {
                    for (const float gainDb : {-48.0f, -6.0f, 6.0f, 46.0f, 48.0f}) {
                        const dsp_biquad_coefs c = design(band, gainDb);
                        // The stability triangle of a second-order filter with negated feedback
                        // coefficients. The 1.0 makes the right side a double, so rounding to
                        // float cannot hide a thin margin, and a NaN fails the comparison too.
                        EXPECT_TRUE(std::abs(c.negA2) < 1 && std::abs(c.negA1) < 1.0 - c.negA2)
                            << rate << " " << centreHz << " " << widthHz << " " << gainDb;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qvapo::test
