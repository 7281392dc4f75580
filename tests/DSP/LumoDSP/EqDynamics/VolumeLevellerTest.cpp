#include "DSP/LumoDSP/EqDynamics/VolumeLeveller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Support/Bursts.h"

namespace qvapo::test {
namespace {

constexpr volume_leveller_config kFirm{.mode = LEVELLER_MODE_FIRM};
constexpr core_config kStereo{.outLayout = DSP_LAYOUT_STEREO, .sampleRate = 48000, .blockFrames = 128};

struct Leveller {
    using Params = std::initializer_list<std::pair<uint32_t, float>>;

    explicit Leveller(Params params, const volume_leveller_config& config = {},
                      const core_config& format = kStereo) {
        volume_leveller_init(state, format, config);
        set(params);
    }

    void set(Params params) {
        for (const auto& [index, value] : params)
            EXPECT_EQ(volume_leveller_set_param(state, index, value), CORE_OK) << index;
    }

    float get(uint32_t index) {
        float value = NAN;
        EXPECT_EQ(volume_leveller_get_param(value, state, index), CORE_OK) << index;
        return value;
    }

    /// Channels by position; an empty one is absent. `band` is the first channel's upper band.
    Audio process(Audio audio, Signal* band = nullptr) {
        for (size_t at = 0; at + state.blockFrames <= audio[0].size(); at += state.blockFrames) {
            band_table io;
            for (size_t p = 0; p < audio.size(); ++p)
                io.in[p] = io.out[p] = audio[p].empty() ? nullptr : &audio[p][at];
            io.inBand[0][0] = io.outBand[0][0] = band ? &(*band)[at] : nullptr;
            volume_leveller_process(state, io);
        }
        return audio;
    }

    /// The gain near the end of the last loud burst; `seconds` is a whole number of burst pairs.
    double burstGainDb(double amplitude, double seconds) {
        const Signal input = bursts(amplitude, seconds);
        return gainDbAround(seconds - 0.25, process({input})[0], input);
    }

    volume_leveller_state state;
};

/// The static curve of the firm mode, for a sine.
double firmCurveDb(double amplitude, double boostDb, double referenceDb = 0) {
    const double aboveKnee = toDb(amplitude) - 3.01 - (referenceDb - 52);
    return boostDb * (0.85 - std::max(aboveKnee, 0.0) / 52);
}

TEST(VolumeLeveller, SettlesOnItsCurve) {
    const struct {
        float strength, referenceDb;
        double boostDb, amplitude;
    } cases[] = {{0.25f, 0, 12.5, 0.03},
                 {0.5f, 0, 25, 0.1},
                 {0.87f, 0, 43.5, 0.03},
                 {1, 0, 50, 1},
                 {0.74f, -6, 37, 0.03}};
    for (const auto& c : cases) {
        Leveller leveller({{LEVELLER_ENABLE, 1}, {LEVELLER_STRENGTH, c.strength}},
                          {c.referenceDb, LEVELLER_MODE_FIRM});
        EXPECT_NEAR(leveller.burstGainDb(c.amplitude, 6), firmCurveDb(c.amplitude, c.boostDb, c.referenceDb),
                    0.2)
            << c.strength;
    }
}

TEST(VolumeLeveller, GoesOnLevellingAfterASampleThatCannotBeMeasured) {
    for (const float bad : {NAN, INFINITY, 1e30f}) {
        Leveller leveller({{LEVELLER_ENABLE, 1}, {LEVELLER_CENTRE_ENABLE, 1}}, kFirm);
        leveller.burstGainDb(0.03, 2);
        Audio damaged(3, Signal(256));
        damaged[0][5] = damaged[2][5] = bad;
        leveller.process(damaged);

        const Signal loud = bursts(0.2, 2);
        const Signal output = leveller.process({loud, {}, Signal(loud.size())})[0];
        EXPECT_NEAR(gainDbAround(1.75, output, loud), firmCurveDb(0.2, 37), 0.3) << bad;
    }
}

TEST(VolumeLeveller, GatesLowerInTheGentleMode) {
    constexpr double kAmplitude = 0.0012;  // -61 dB
    const auto gainDb = [](const volume_leveller_config& config) {
        Signal input = bursts(kAmplitude, 4);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] *= i / 9600 % 2 == 0 ? 1.0f : 4.0f;  // gaps at -69 dB
        const Signal louder = joined(input, scaled(bursts(kAmplitude, 0.4), 1.1));
        return gainDbAround(4.15, Leveller({{LEVELLER_ENABLE, 1}}, config).process({louder})[0], louder);
    };
    EXPECT_GT(gainDb({}), 5.0);
    EXPECT_EQ(gainDb(kFirm), 0.0);
}

TEST(VolumeLeveller, RescalesItsGainWithTheStrengthAndReturnsToAPureDelayWhenOff) {
    Leveller leveller({{LEVELLER_ENABLE, 1}}, kFirm);
    const double before = leveller.burstGainDb(0.03, 4);
    const Signal background = sine(1500, 48000, 4864, 0.003);

    leveller.set({{LEVELLER_STRENGTH, 0.5f}});
    EXPECT_NEAR(gainDbAround(0.05, leveller.process({background})[0], background), before * 25 / 37, 0.1);

    leveller.set({{LEVELLER_ENABLE, 0}});
    const Signal output = leveller.process({background})[0];
    EXPECT_EQ(tail(output, 4600), tail(delayed(background, 96), 4600));
}

TEST(VolumeLeveller, GivesUpperBandsAndShortBlocksTheSameTreatment) {
    const Signal input = bursts(0.03, 1.2);
    Signal band = input;
    core_config format = kStereo;
    format.upperBands = 1;
    const Signal output = Leveller({{LEVELLER_ENABLE, 1}}, kFirm, format).process({input}, &band)[0];
    EXPECT_GT(gainDbAround(0.95, output, input), 6.0);
    EXPECT_EQ(band, output);

    format.blockFrames = 32;
    const Signal inHalves = Leveller({{LEVELLER_ENABLE, 1}}, kFirm, format).process({input})[0];
    EXPECT_LT(maxDifference(inHalves, delayed(output, 32)), 1e-4);
}

TEST(VolumeLeveller, RaisesACentreThatIsCloseToBeingMasked) {
    // With equal amplitudes the centre lies 3 dB below the other two together.
    const struct {
        float amount;
        bool split;
        double others, centre, othersDb, centreDb;
    } cases[] = {
        {0.5f, false, 0.05, 0.05, -4.8, 7.2},  // to 9 dB above them
        {0.5f, true, 0.05, 0.05, 0, 12},
        {1.0f, true, 0.05, 0.05, -8.4, 12.6},  // to 12 dB above, and 6 dB of lift
        {0.5f, false, 0.05, 0.01, 0, 0},       // buried
        {0.5f, false, 0.01, 0.05, 0, 0},       // clear already
        {0.5f, false, 0.9, 0.9, -12.6, -0.6},  // its level stops at -4.5 dB
    };
    for (const auto& c : cases) {
        const Signal others = sine(1500, 48000, 96000, c.others);
        const Signal centre = delayed(sine(1500, 48000, 96000, c.centre), 4800);
        Leveller leveller({{LEVELLER_CENTRE_ENABLE, 1}, {LEVELLER_CENTRE_AMOUNT, c.amount}},
                          {.centreSplit = c.split});
        const Audio output = leveller.process({others, others, centre});
        EXPECT_NEAR(gainDbAround(1.9, output[1], others), c.othersDb, 0.15) << &c - cases;
        EXPECT_NEAR(gainDbAround(1.9, output[2], centre), c.centreDb, 0.15) << &c - cases;

        leveller.set({{LEVELLER_CENTRE_ENABLE, 0}});
        EXPECT_NEAR(gainDbAround(0.02, leveller.process({others, others, others})[2], others), 0, 1e-4);
    }
}

TEST(VolumeLeveller, AgcModeCoversMostOfTheWayToItsTargetAtOnce) {
    // 100 ms at the fast speed and 900 ms at the slow one leave exp(-2.2 - 0.1) of the way.
    for (const auto& [levelDb, wantedDb] : {std::pair{-15.0, 4.0}, {-30, 6}, {-7, -2}, {-3, -3}}) {
        const Signal input = sine(1500, 48000, 49152, fromDb(levelDb + 3.01));
        Leveller leveller({{LEVELLER_ENABLE, 1}, {LEVELLER_AGC_MAKEUP_DB, 2}}, {.mode = LEVELLER_MODE_AGC});
        EXPECT_NEAR(gainDbAround(1.0, leveller.process({input})[0], input), 0.9 * wantedDb + 2, 0.1)
            << levelDb;
    }
}

TEST(VolumeLeveller, ListensToItsHost) {
    // -10 dB lies 45 dB above the base, so the boost is 45 dB in place of 37.
    const double plain = Leveller({{LEVELLER_ENABLE, 1}}).burstGainDb(0.03, 2);
    Leveller noisy({{LEVELLER_EXTERNAL_ENABLE, 1}}, {.levelCallback = [](float* db) { *db = -10.0f; }});
    EXPECT_NEAR(noisy.burstGainDb(0.03, 2), plain * 45 / 37, 0.05);

    Leveller frozen({{LEVELLER_ENABLE, 1}},
                    {.mode = LEVELLER_MODE_FIRM, .freezeCallback = [](float* on) { *on = 1.0f; }});
    EXPECT_EQ(frozen.burstGainDb(0.03, 2), 0.0);
}

TEST(VolumeLeveller, MetersWeightedPower) {
    core_config format = kStereo;
    format.outLayout = DSP_LAYOUT_QUAD;
    const Signal tone = sine(1500, 48000, 1280, 0.5);
    Leveller leveller({{LEVELLER_METER_ENABLE, 1}}, {}, format);
    leveller.process({tone, {}, tone, tone, tone});  // the layout has gained a centre, but has no LFE
    EXPECT_NEAR(leveller.get(LEVELLER_PEAK_METER), 0.125 * (1 + 1 + 1.41), 0.01);
    EXPECT_EQ(leveller.get(LEVELLER_PEAK_METER), 0.0f);
}

TEST(VolumeLeveller, ParametersWaitForAPeriodAndKeepToTheirRanges) {
    Leveller leveller({{LEVELLER_CENTRE_ENABLE, 1}, {LEVELLER_CENTRE_AMOUNT, 0.15f}}, kFirm);
    EXPECT_EQ(leveller.get(LEVELLER_CENTRE_AMOUNT), 0.5f);
    EXPECT_EQ(leveller.get(20 + LEVELLER_CENTRE_AMOUNT), 0.15f);
    EXPECT_EQ(leveller.get(50), 0.0f);
    leveller.process({Signal(128)});
    EXPECT_EQ(leveller.get(LEVELLER_CENTRE_AMOUNT), 0.15f);
    EXPECT_FLOAT_EQ(leveller.get(50), 0.5f);

    float value = 0;
    EXPECT_EQ(volume_leveller_get_param(value, leveller.state, 52), CORE_BAD_INDEX);
    EXPECT_EQ(volume_leveller_set_param(leveller.state, 20, 0), CORE_BAD_INDEX);
    EXPECT_EQ(volume_leveller_set_param(leveller.state, LEVELLER_STRENGTH, NAN), CORE_OUT_OF_RANGE);
    EXPECT_EQ(volume_leveller_set_param(leveller.state, LEVELLER_EXTERNAL_ENABLE, 1), CORE_OUT_OF_RANGE);
}

}  // namespace
}  // namespace qvapo::test
