/*
 * Tests the surround3d core and the parts around it: band layout, steering, upmix kernel,
 * virtualizer, filter tables and output stage. Audio tests send whole buffers through inBlocks,
 * which hands them to a process function block by block and in place, and then measure delay,
 * level or ear cues in what comes back. Core wraps the complete processor for the tests of modes,
 * parameters and fades, while the other tests drive one part's own state or kernels directly.
 * State carries over between runs on the same object, so the order of steps within a test matters.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Surround3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "DSP/LumoDSP/Spatial/Surround3d/OutputStage.h"
#include "Support/Ears.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using namespace surround3d;

constexpr uint32_t kRate = 48000;

// Only the layouts and the block length vary between tests; delays and times below are worked out
// for 48 kHz.
core_config format(uint32_t in, uint32_t out, uint32_t blockFrames = 128) {
    return {.inLayout = in, .outLayout = out, .sampleRate = kRate, .blockFrames = blockFrames};
}

/// Runs `process` in place over the audio, which is made up to `channels` with silence.
template <class Process>
Audio inBlocks(Audio audio, size_t channels, size_t blockFrames, Process process) {
    // The first channel sets the length, so there must be at least one. The silent filler is built
    // from it before the resize takes place.
    audio.resize(channels, Signal(audio[0].size()));
    // Frames left over after the last whole block would come back unprocessed, so callers pick
    // lengths that the block length divides.
    for (size_t at = 0; at + blockFrames <= audio[0].size(); at += blockFrames) {
        band_table io;
        // Input and output share the same samples, so a process function that writes an output too
        // early spoils an input it has yet to read.
        for (size_t c = 0; c < channels; ++c)
            io.input(c) = io.output(c) = &audio[c][at];
        process(io);
    }
    return audio;
}

/// A core that is switched on from the start.
struct Core {
    // ON is set before the core is configured, so that it starts out on. The same switch thrown on
    // a running core fades instead, for the 1.5 seconds measured further down.
    Core(const core_config& config, bool bypass, surround3d_mode mode = SURROUND3D_MODE_LONG) {
        set(SURROUND3D_ON, 1);
        surround3d_configure(*state, config, {mode});
        set(SURROUND3D_BYPASS, bypass ? 1 : 0);
    }

    core_status set(uint32_t index, float value) { return surround3d_set_param(*state, index, value); }

    // The value starts at -1 so that a read which fails without writing does not pass for a
    // setting of 0.
    float get(uint32_t index) const {
        float value = -1;
        EXPECT_EQ(surround3d_get_param(value, *state, index), CORE_OK);
        return value;
    }

    // Blocks have the length the core was configured with, and the state lives on between calls,
    // so a second run continues the stream of the first.
    Audio run(const Audio& input) {
        return inBlocks(input, kChannelPositions, state->format.blockFrames,
                        [&](const band_table& io) { surround3d_process(*state, io); });
    }

    std::unique_ptr<surround3d_state> state = std::make_unique<surround3d_state>();
};

// One layout object serves all three cases and keeps the last, 512 bins at 48 kHz with 92 bands,
// for the gain checks that follow.
TEST(Surround3dBands, CoverTheSpectrumAndSoftenTheirEdges) {
    surround3d_bands bands;
    for (const auto& [period, rate, count] :
         {std::tuple{128u, 48000u, 60u}, {512u, 44100u, 91u}, {512u, 48000u, 92u}}) {
        surround3d_kernel_band_layout(bands, period, rate);
        EXPECT_EQ(bands.count, count);
        // The entry after the last band is one past the last bin. A period of 128 has bins 0 to
        // 128, so it must be 129.
        EXPECT_EQ(bands.start[bands.count], period + 1);
    }

    surround3d_band_row gains{};
    // With a single band open, the bins show the ramp at each of its edges. It straddles the
    // boundary: two bins outside get 0 and 0.25, the first two inside get 0.75 and 1, and the far
    // edge mirrors this.
    gains[80] = 1;
    surround3d_bin_gains bins;
    surround3d_kernel_bands_to_bins(bins, gains, bands);
    const size_t first = bands.start[80], end = bands.start[81];
    EXPECT_EQ(slice(bins, first - 2, 4), (Signal{0, 0.25f, 0.75f, 1}));
    EXPECT_EQ(slice(bins, end - 2, 4), (Signal{1, 0.75f, 0.25f, 0}));

    // The curve runs from 0 dB at 1000 Hz to -12 dB at 4000 Hz and is flat beyond both. It is
    // straight over octaves: 2000 Hz lies halfway and gets -6 dB, where a line straight in hertz
    // would give -4 dB.
    surround3d_kernel_band_curve(gains, bands, {1000, 0, 4000, -12});
    surround3d_kernel_bands_to_bins(bins, gains, bands);
    for (const auto& [hz, db] : {std::pair{500.0f, 0.0}, {2000.0f, -6.0}, {24000.0f, -12.0}})
        EXPECT_NEAR(toDb(bins[std::lround(hz * bands.binsPerHz)]), db, 0.3) << hz;
}

TEST(Surround3dSteering, KeepsThePowerOfASourceFromAnyDirection) {
    using Decoder = std::vector<std::array<double, 2>>;
    constexpr double kRoot = 0.70710678;
    // Each row holds one output's weights for the left and right channels. The last two take the
    // channels in anti-phase, and the squares of a row add up to about 1: 0.875 and 0.485 give
    // 1.0008.
    const Decoder five{{1, 0}, {0, 1}, {kRoot, kRoot}, {0.875, -0.485}, {0.485, -0.875}};
    Decoder six = five, seven = five;
    six.push_back({kRoot, -kRoot});
    seven.insert(seven.end(), {{0.785784, -0.61893}, {0.61893, -0.785784}});
    const std::pair<surround3d_steer_layout, Decoder> layouts[] = {
        {SURROUND3D_REAR_TO_THREE, {five.begin(), five.begin() + 3}},
        {SURROUND3D_REAR_TO_FOUR, {{1, 0}, {0, 1}, {0.92388, 0.382683}, {0.382683, 0.92388}}},
        {SURROUND3D_FRONT_TO_FIVE, five},
        {SURROUND3D_FRONT_TO_SIX, six},
        {SURROUND3D_FRONT_TO_SEVEN, seven}};

    // Band b holds a source at 2b degrees: from left to right in phase, and back again in anti-phase.
    constexpr size_t kBands = 90;
    surround3d_pair_analysis pair;
    std::array<std::array<double, 2>, kBands> sources;
    for (size_t b = 0; b < kBands; ++b) {
        // Past 90 degrees the cosine turns negative, which puts the left channel in anti-phase
        // with the right.
        const double angle = std::numbers::pi * double(b) / kBands;
        sources[b] = {std::cos(angle), std::sin(angle)};
        // The direct parts hold magnitudes only, so the sign of inPhase is what tells a source at
        // 60 degrees from one at 120.
        pair.direct[0][b] = float(std::abs(sources[b][0]));
        pair.direct[1][b] = float(sources[b][1]);
        pair.inPhase[b] = float(1e-30 * sources[b][0] * sources[b][1]);  // too faint for a float to square
    }

    for (const auto& [layout, decoder] : layouts) {
        surround3d_rows rows;
        surround3d_kernel_steer(rows, pair, kBands, {layout, 1, 1, nullptr, {0.978f, 0.824f}});
        for (size_t b = 0; b < kBands; ++b) {
            // The gains have to make up for outputs that overlap. A source hard left decodes to 1,
            // 0 and 0.707 in the layout of three, a power of 1.5 with unit gains, and steering
            // must bring that back to 1.
            double power = 0;
            for (size_t row = 0; row < decoder.size(); ++row) {
                const double decoded = decoder[row][0] * sources[b][0] + decoder[row][1] * sources[b][1];
                power += std::pow(rows[row][b] * decoded, 2);
            }
            // Between the surrounds a source has the power of the pair that a matrix encoded into it.
            const double product = sources[b][0] * sources[b][1];
            // The comparison relies on the front layouts being numbered after the rear ones. The
            // product is half the sine of twice the angle, so it falls below -0.424 for the bands
            // from 120 to 150 degrees.
            const bool isBehind = layout >= SURROUND3D_FRONT_TO_FIVE && product < -0.875 * 0.485;
            // The fraction is 1 at the threshold, so the expected power has no step there. It is
            // lowest at 135 degrees, where the product is -0.5: 0.151 / 0.280 = 0.54.
            const double expected = isBehind ? (1 + 1.6975 * product) / (1 - 1.6975 * 0.875 * 0.485) : 1;
            EXPECT_NEAR(power, expected, product < 0 ? 0.06 : 0.001)
                << "layout " << layout << ", " << 2 * b << " degrees";
        }
    }
}

// Short blocks must give the same samples as blocks of a whole period, only later. If the periods
// are 512 and 128 frames, the listed latencies are three periods less two blocks: 3 x 512 - 2 x
// 128 = 1280.
TEST(Surround3dKernel, ReleasesAllOutputsTogetherAtEveryBlockLength) {
    struct Case {
        surround3d_mode mode;
        uint32_t blockFrames;
        size_t latency;
    };
    // Fully on, every output has something of independent noise.
    const auto run = [](const Case& c) {
        const auto state = std::make_unique<surround3d_kernel_state>();
        // The kernel is switched on and given its level before init, so that the run does not
        // begin with a fade.
        surround3d_kernel_set_param(*state, SURROUND3D_KERNEL_ON, 1);
        surround3d_kernel_set_param(*state, SURROUND3D_KERNEL_LEVEL, 0.5f);
        surround3d_upmix_kernel_init(*state, format(DSP_LAYOUT_7_1, DSP_LAYOUT_7_1, c.blockFrames), c.mode);
        return inBlocks(noiseAudio(4, 4096), SURROUND3D_OUTPUT_COUNT, c.blockFrames,
                        [&](const band_table& io) {
                            // The kernel reads four inputs but writes all its outputs, which is
                            // why four channels of noise are widened to SURROUND3D_OUTPUT_COUNT
                            // buffers.
                            surround3d_kernel_io kernel{.in = {io.in[0], io.in[1], io.in[2], io.in[3]}};
                            for (size_t output = 0; output < kernel.out.size(); ++output)
                                kernel.out[output] = io.output(output);
                            surround3d_upmix_kernel(*state, kernel);
                        });
    };
    for (const Case& c : {Case{SURROUND3D_MODE_LONG, 256, 1024},
                          {SURROUND3D_MODE_LONG, 128, 1280},
                          {SURROUND3D_MODE_LONG, 64, 1408},
                          {SURROUND3D_MODE_SHORT, 64, 256}}) {
        const uint32_t period = surround3d_period(c.mode);
        // Both runs generate their noise afresh, so the comparison needs noiseAudio to return the
        // same samples for the same arguments.
        const Audio wholePeriods = run({c.mode, period}), out = run(c);
        EXPECT_EQ(delayOf(wholePeriods[0], noiseAudio(4, 4096)[0], 2000), period);
        for (size_t output = 0; output < out.size(); ++output) {
            // Samples must match exactly. Only the latency beyond the period is added, since the
            // reference is already one period late.
            EXPECT_EQ(out[output], delayed(wholePeriods[output], c.latency - period)) << output;
            // The equality checks both ways: in long mode each output must sound, and in short
            // mode those from the sixth on must stay quiet.
            EXPECT_EQ(rms(out[output]) > 0.01, c.mode == SURROUND3D_MODE_LONG || output < 5) << output;
        }
    }
}

TEST(Surround3dCore, ShortModeUpmixesOnlyStereo) {
    // The same tone in left and right is a source in the middle, so the upmix should move it to
    // the centre. The bass goes in as the LFE and must come out untouched, 256 frames late like
    // the other outputs of short mode at 64 frames.
    const Signal tone = sine(2000, kRate, 8192, 0.1), bass = noise(8192, 0.1);
    Core stereo(format(DSP_LAYOUT_2_1, DSP_LAYOUT_5_1, 64), false, SURROUND3D_MODE_SHORT);
    const Audio out = stereo.run({tone, tone, Signal(tone.size()), bass});
    EXPECT_GT(rmsDb(tail(out[kFC], 2048)), rmsDb(tail(out[kFL], 2048)) + 15);
    EXPECT_EQ(out[kLFE], delayed(bass, 256));

    // Input of 7.1 must pass through short mode bit for bit and without delay.
    const Audio in = noiseAudio(8, 1024);
    EXPECT_EQ(Core(format(DSP_LAYOUT_7_1, DSP_LAYOUT_7_1), false, SURROUND3D_MODE_SHORT).run(in), in);
}

TEST(Surround3dCore, ChecksItsParameters) {
    Core core(format(DSP_LAYOUT_5_1, kHeadphones), true);
    // Index ranges nest: the crossfeed's parameters start at an offset within the virtualizer's,
    // which start at an offset within the core's.
    constexpr uint32_t kCrossfeed = uint32_t{SURROUND3D_VIRT_PARAMS} + SURROUND3D_VIRT_XFEED;
    // The pairs around a block's end show where it stops: upmix parameter 5 is accepted and 6 is a
    // bad index. NAN has to be refused too, although it compares false with both ends of a range.
    const std::tuple<uint32_t, float, core_status> cases[] = {
        {SURROUND3D_FRONT_GAIN, 0.0f, CORE_BAD_INDEX}, {SURROUND3D_IN_LAYOUT, 0.5f, CORE_OUT_OF_RANGE},
        {SURROUND3D_OUT_LAYOUT, 0.0f, CORE_OK},        {SURROUND3D_LEVEL, NAN, CORE_OUT_OF_RANGE},
        {SURROUND3D_UPMIX_PARAMS + 5, 12.0f, CORE_OK}, {SURROUND3D_UPMIX_PARAMS + 6, 0.0f, CORE_BAD_INDEX},
        {SURROUND3D_VIRT_PARAMS + 4, 60.0f, CORE_OK},  {SURROUND3D_VIRT_PARAMS + 4, 29.0f, CORE_OUT_OF_RANGE},
        {kCrossfeed + 2, 0.7f, CORE_OUT_OF_RANGE},     {kCrossfeed + 3, 0.0f, CORE_BAD_INDEX}};
    for (const auto& [index, value, status] : cases)
        EXPECT_EQ(core.set(index, value), status) << index;
    float value = 0;
    EXPECT_EQ(surround3d_get_param(value, *core.state, SURROUND3D_SETTLED + 1), CORE_BAD_INDEX);
}

TEST(Surround3dCore, FadesForItsTimesButTakesALevelAtOnceWhileOff) {
    Core core(format(DSP_LAYOUT_STEREO_ALT, DSP_LAYOUT_5_1), false);
    // Silence runs in steps of 512 frames, 10.7 ms, until the core reports that it has settled. At
    // least one step is counted, so even an instant change reads 0.0107 s, just inside the
    // tolerance of 0.011.
    const auto secondsToSettle = [&](uint32_t index, float value) {
        core.set(index, value);
        int periods = 0;
        do {
            core.run({Signal(512)});
            ++periods;
        } while (core.get(SURROUND3D_SETTLED) == 0);
        return periods * 512.0 / kRate;
    };
    // The four steps build on each other: the level is changed while on, the core is switched off,
    // the level is changed again while off, which takes no time, and then the core fades back in.
    EXPECT_NEAR(secondsToSettle(SURROUND3D_LEVEL, 1), 1.0, 0.011);
    EXPECT_NEAR(secondsToSettle(SURROUND3D_ON, 0), 0.5, 0.011);
    EXPECT_NEAR(secondsToSettle(SURROUND3D_LEVEL, 0.5f), 0, 0.011);
    EXPECT_NEAR(secondsToSettle(SURROUND3D_ON, 1), 1.5, 0.011);
}

TEST(Surround3dCore, CrossfeedsTheFoldForHeadphones) {
    constexpr uint32_t kCrossfeed = uint32_t{SURROUND3D_VIRT_PARAMS} + SURROUND3D_VIRT_XFEED;
    Core core(format(DSP_LAYOUT_STEREO_ALT, kHeadphones), true);
    const Signal click = impulse(1024);
    // Without crossfeed nothing of the left channel may reach the right ear, so what appears there
    // later is the crossfeed alone.
    EXPECT_EQ(peak(core.run({click})[kFR]), 0);

    core.set(kCrossfeed + SURROUND3D_XFEED_ON, 1);
    // Delays are cut to whole frames and are never less than one here: 0.3 ms is 14.4 frames and
    // gives 14, 0.6 ms is 28.8 and gives 28, and 0 ms gives 1.
    for (const auto& [db, ms, frames] :
         {std::tuple{-12.0f, 0.3f, 14u}, {-6.0f, 0.6f, 28u}, {-20.0f, 0.0f, 1u}}) {
        core.set(kCrossfeed + SURROUND3D_XFEED_GAIN_DB, db);
        core.set(kCrossfeed + SURROUND3D_XFEED_DELAY_MS, ms);
        // Silence lets the new settings take hold and the last click die away before the next is
        // measured.
        core.run({Signal(512)});
        const Audio out = core.run({click});
        EXPECT_LT(maxDifference(out[kFL], click), 1e-6);
        EXPECT_EQ(delayOf(out[kFR], click, 100), frames);
        EXPECT_NEAR(responseDbAt(out[kFR], 100, kRate), db, 0.05);
        // The crossfed path is not flat: it has the set gain in the bass and 3 dB more at 20 kHz.
        EXPECT_NEAR(responseDbAt(out[kFR], 20000, kRate), db + 3, 0.05);
    }
}

TEST(Surround3dVirtualizer, TurnsTheFrontSpeakersAndAnswersFromTheRoom) {
    const auto state = std::make_unique<surround3d_virt_state>();
    surround3d_virt_configure(*state, format(DSP_LAYOUT_ELEVEN_CHANNELS, kHeadphones));
    for (const uint32_t index :
         {SURROUND3D_VIRT_ON, SURROUND3D_VIRT_FRONT_AMOUNT, SURROUND3D_VIRT_SURROUND_AMOUNT})
        surround3d_virt_set_param(*state, index, 1);
    surround3d_virt_set_param(*state, SURROUND3D_VIRT_FOLD, 0);
    // The state is shared by all calls, so each response needs its 8192 frames to ring out before
    // the next impulse.
    const auto responseTo = [&](size_t position) {
        Audio in(11, Signal(8192));
        in[position][0] = 1;
        return inBlocks(in, 11, 128, [&](const band_table& io) { surround3d_virt_process(*state, io); });
    };

    // The tolerance of 80 microseconds is just under four frames at 48 kHz. The loop leaves the
    // angle at 60 degrees for the checks that follow.
    for (const auto& [degrees, itd] : {std::pair{30.0f, 382.0}, {45.0f, 544.0}, {60.0f, 676.0}}) {
        surround3d_virt_set_param(*state, SURROUND3D_VIRT_ANGLE_DEGREES, degrees);
        const Audio ears = directSound(responseTo(kFL));
        const EarCues cues = cuesOf(overHeadphones(ears[kFL], ears[kFR], kRate));
        EXPECT_NEAR(cues.itdMicroseconds, itd, 80);
        EXPECT_GT(cues.ildDb, 5);
    }

    // The first reflection of the left input, through the first taps of the tone filter and of the all-pass.
    const Audio front = responseTo(kFL);
    // The slice covers frames 64 to 138, the gap between the end of the direct sound and the first
    // reflection at 139.
    EXPECT_LT(peak(slice(front[kFL], 64, 139 - 64)), 1e-6);
    EXPECT_NEAR(front[kFL][139], 0.171933 * 0.4870875 * -0.6, 1e-6);
    EXPECT_NEAR(front[kFR][146], 0.116671 * 0.4870875 * -0.6, 1e-6);

    // An extra channel reaches its own ear at once with gain 0.7, and the other ear 31 frames or
    // 0.65 ms later with 0.286.
    const Audio extra = responseTo(kExtraR);
    EXPECT_NEAR(extra[kFR][0], 0.7, 1e-6);
    EXPECT_NEAR(extra[kFL][31], 0.56 * 0.5113417, 1e-6);
}

TEST(Surround3dFilters, HaveTheirOnsetsAndKeepTheirGainsInBounds) {
    const surround3d_filters &at44 = surround3d_filters_for(44100), &at48 = surround3d_filters_for(48000);
    const std::pair<surround3d_fir_taps, Signal> onsets[] = {
        {at44.headphones.front[0].sum, {0.510189f, -0.050902f, -0.036287f, 0.106792f}},
        {at44.headphones.front[0].difference, {0.510189f, -0.050902f, -0.036204f, 0.10663f}},
        {at48.headphones.front[0].sum, {0.504491f, -0.032916f, -0.062296f, 0.097108f}},
        {at44.headphones.surround.sum, {0.22432f, 0.075429f, 0.016753f, 0.031408f}},
        {at44.headphones.surround.difference, {0.22432f, 0.075429f, 0.016817f, 0.031303f}},
        {at44.speakers.front.sum, {0.48119f, -0.038968f, -0.04083f, -0.045142f}},
        {at44.speakers.front.difference, {0.493143f, -0.010657f, -0.001385f, 0.011181f}}};
    // These tables begin with the tap that sounds first, so the onset is read from the front.
    for (const auto& [taps, onset] : onsets)
        EXPECT_LT(maxDifference(slice(taps, 0, 4), onset), 1e-4) << onset[0];

    for (const auto& [filters, rate] : {std::pair{&at44, 44100.0}, {&at48, 48000.0}}) {
        const auto& headphones = filters->headphones;
        for (const surround3d_pair_taps& pair : {headphones.front[0], headphones.front[1],
                                                 headphones.front[2], headphones.side, headphones.surround}) {
            // At 0 Hz the response is the plain sum of the taps and so is real. A difference of
            // nothing means that the deepest bass is the same in both ears.
            EXPECT_NEAR(responseAt(pair.sum, 0, rate).real(), 0.5, 0.005);
            EXPECT_NEAR(responseAt(pair.difference, 0, rate).real(), 0, 0.005);
        }
        EXPECT_NEAR(responseDbAt(headphones.backCentre, 0, rate), 0, 0.05);
        EXPECT_LT(responseDbAt(headphones.backCentre, 8000, rate), -4);

        // All four extremes start at 0 dB, so the least can only fall and the others can only
        // rise.
        double centreDb = 0, leastSumDb = 0, mostSumDb = 0, mostDifferenceDb = 0;
        for (double hz = 0; hz < rate / 2; hz += 100) {
            centreDb = std::max(centreDb, std::abs(responseDbAt(headphones.centre, hz, rate)));
            for (const auto& pair :
                 {filters->speakers.front, filters->speakers.side, filters->speakers.surround}) {
                // A sum filter passes mono at a gain of about one half, so 6 dB are added to
                // measure it against 0 dB.
                const double sumDb = responseDbAt(pair.sum, hz, rate) + toDb(2);
                leastSumDb = std::min(leastSumDb, sumDb);
                mostSumDb = std::max(mostSumDb, sumDb);
                mostDifferenceDb =
                    std::max(mostDifferenceDb, responseDbAt(pair.difference, hz, rate) + toDb(2));
            }
        }
        EXPECT_LT(centreDb, 1.5);
        EXPECT_GT(leastSumDb, -6);
        EXPECT_LT(mostSumDb, 3);
        EXPECT_LT(mostDifferenceDb, 8);
    }
}

TEST(Surround3dOutputStage, FoldsTheCentreIntoTheSpeakersThatTheLayoutHas) {
    // Every input is 1 but the centre, which is 10. Its front gain is 0.5 and its surround gain 0.2.
    constexpr float kFront = 1 + 5 * 0.70710678f, kRear = 1 + 2 * 0.70710678f;
    // Headphones take the centre at -3 dB whatever the front gain: 1 + 10 x 0.7079 = 8.079. A pair
    // shares its part at 0.7071 each, while a lone back speaker gets it whole: 1 + 10 x 0.2 = 3.
    // Positions that the layout lacks must be silent.
    const std::tuple<uint32_t, bool, Signal> cases[] = {
        {kHeadphones, true, {1, 1, 0, 1, 0, 0, 0, 0}},
        {kHeadphones, false, {8.079458f, 8.079458f, 0, 1, 0, 0, 0, 0}},
        {DSP_LAYOUT_3_0, false, {1, 1, 10, 1, 0, 0, 0, 0}},
        {DSP_LAYOUT_QUAD, false, {kFront, kFront, 0, 1, kRear, kRear, 0, 0}},
        {DSP_LAYOUT_5_1, false, {1, 1, 5, 1, kRear, kRear, 0, 0}},
        {DSP_LAYOUT_6_1, false, {1, 1, 5, 1, 1, 1, 3, 0}},
        {DSP_LAYOUT_7_1, false, {1, 1, 5, 1, 1, 1, kRear, kRear}},
        {DSP_LAYOUT_SURROUND, false, {1, 1, 5, 1, 0, 0, 3, 0}}};
    for (const auto& [layout, bypass, expected] : cases) {
        surround3d_output_stage stage;
        surround3d_output_stage_init(stage, format(layout, layout, 1));
        // The run is a single frame long, so settings made after init must have their full effect
        // on the very first frame.
        surround3d_output_stage_set_param(stage, SURROUND3D_STAGE_BYPASS, bypass ? 1 : 0);
        surround3d_output_stage_set_param(stage, SURROUND3D_STAGE_FRONT_GAIN, 0.5f);
        surround3d_output_stage_set_param(stage, SURROUND3D_STAGE_SURROUND_GAIN, 0.2f);
        const Audio out = inBlocks({{1}, {1}, {10}, {1}, {1}, {1}, {1}, {1}}, kChannelPositions, 1,
                                   [&](const band_table& io) { surround3d_output_stage_process(stage, io); });
        EXPECT_LT(maxDifference(interleave(out), expected), 1e-5) << layout;
    }
}

}  // namespace
}  // namespace qvapo::test
