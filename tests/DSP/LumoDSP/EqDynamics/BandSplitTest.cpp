/*
 * Sends signals through the band splitter, the delay stage and the combiner, and checks both the
 * bands in between and the rebuilt signal. RoundTrip runs the three stages in that order over one
 * band table, so each stage finds its input where the one before left its output. The last test
 * runs the delay stage alone.
 */
#include "DSP/LumoDSP/EqDynamics/BandSplit.h"

#include <gtest/gtest.h>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kRate = 192000;
constexpr uint32_t kFrames = 4096;
constexpr core_config kOneBlock{DSP_LAYOUT_ONE_CHANNEL, DSP_LAYOUT_ONE_CHANNEL, kRate, kFrames};

/// The bands of a signal, and what they give when they are combined.
struct RoundTrip {
    RoundTrip(uint32_t layout, Signal input) {
        Signal work(kFrames);
        band_table io{.in = {input.data()}, .out = {bands[0].data()}};
        // Input and output of each upper band share a buffer, so the delay stage works in place on
        // what the split wrote.
        for (size_t band = 0; band < kUpperBands; ++band)
            io.inBand[band][0] = io.outBand[band][0] = bands[1 + band].data();

        band_split_state split;
        band_split_init(split, kOneBlock, work.data(), layout);
        band_split_process(split, io);
        band_split_delay_state delay;
        band_split_delay_init(delay, kOneBlock, layout);
        band_split_delay_process(delay, io);

        Signal scratch(kFrames / 2);
        // The lower band becomes the combiner's input. Pointing the second upper output at
        // `scratch` keeps the combiner from writing over bands[2], which the test still has to
        // measure.
        io.in = io.out;
        io.out[0] = output.data();
        io.outBand[1][0] = scratch.data();
        band_combine_state combine;
        band_combine_init(combine, kOneBlock, work.data(), layout);
        band_combine_process(combine, io);
    }

    Audio bands = Audio(4, Signal(kFrames / 2));
    Signal output = Signal(kFrames);
};

TEST(BandSplitCore, PutsAToneIntoItsBandAndGivesItBackInEveryLayout) {
    // The upper half is mirrored by the decimation, so its top is the lower of its two quarters.
    constexpr std::array kTonesHz{10000.0, 36000.0, 60000.0, 84000.0};
    // Bit n stands for bands[n]. In the phase layouts 12 means bands 2 and 3 together, as both
    // phases carry the upper half; in quarters, 60 kHz gives 8, band 3, and 84 kHz gives 4, band
    // 2.
    const std::pair<uint32_t, std::array<unsigned, 4>> kBandsOfEachTone[] = {
        {BAND_LAYOUT_HALVES_SHORT, {1, 1, 2, 2}},
        {BAND_LAYOUT_HALVES, {1, 1, 2, 2}},
        {5, {1, 1, 2, 2}},
        {BAND_LAYOUT_PHASES_SHORT, {1, 2, 12, 12}},
        {BAND_LAYOUT_PHASES, {1, 2, 12, 12}},
        {BAND_LAYOUT_QUARTERS, {1, 2, 8, 4}},
    };
    for (const auto& [layout, expected] : kBandsOfEachTone) {
        for (size_t t = 0; t < kTonesHz.size(); ++t) {
            const RoundTrip trip(layout, sine(kTonesHz[t], kRate, kFrames, 1.0, 0.7));
            unsigned occupied = 0;
            // Samples 512 to 1023 lie past the filters' start-up and still inside a quarter band,
            // which has only 4096 / 4 = 1024 samples.
            for (size_t band = 0; band < trip.bands.size(); ++band)
                occupied |= unsigned{rmsDb(slice(trip.bands[band], 512, 512)) > -20.0} << band;
            EXPECT_EQ(occupied, expected[t]) << layout << " " << kTonesHz[t];
            EXPECT_NEAR(toneDb(trip.output, kTonesHz[t], kRate), 0.0, 0.1) << layout << " " << kTonesHz[t];
        }
    }
}

TEST(BandSplitCore, DelaysBothPhasesByThreeSamples) {
    Audio phases = noiseAudio(2, kFrames / 4);
    Audio late(2, Signal(kFrames / 4));
    band_table io;
    for (size_t phase = 0; phase < 2; ++phase) {
        // The stage reads from outBand and writes to inBand. Upper bands 1 and 2 are the two
        // phases, and position 7 is served even though kOneBlock has one channel.
        io.outBand[1 + phase][7] = phases[phase].data();
        io.inBand[1 + phase][7] = late[phase].data();
    }
    band_split_delay_state delay;
    band_split_delay_init(delay, kOneBlock, BAND_LAYOUT_QUARTERS);
    band_split_delay_process(delay, io);
    // In quarters these bands are not phases, so the stage leaves them alone and the target stays
    // zero.
    EXPECT_EQ(peak(late[0]), 0.0);

    band_split_delay_init(delay, kOneBlock, BAND_LAYOUT_PHASES);
    band_split_delay_process(delay, io);
    EXPECT_EQ(late, (Audio{delayed(phases[0], 3), delayed(phases[1], 3)}));
}

}  // namespace
}  // namespace qvapo::test
