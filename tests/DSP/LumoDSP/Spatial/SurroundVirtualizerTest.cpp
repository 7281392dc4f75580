/*
 * Tests the surround virtualizer at two levels: the filter tables for each sample rate, and the
 * finished processor that applies a room or a plain downmix. The filter tests read the tables
 * directly and judge their taps, stability and separation of the ears. The processor tests set
 * layouts, send a signal into one speaker slot through render and look at what arrives in the
 * output slots. Work memory decides the path: setUpRoom allocates it to get the room, and without
 * it the same settings give the downmix.
 */
#include "DSP/LumoDSP/Spatial/SurroundVirtualizer.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "Support/Ears.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

constexpr std::array kRates{22050u, 44100u, 48000u};

// The sum of the taps is the filter's gain at 0 Hz.
double sumOf(const FirTable& table) { return std::accumulate(table.begin(), table.end(), 0.0); }

// The tables keep the tap for the newest sample last, so they are reversed into an impulse
// response. Order matters for phase only; the magnitudes taken below would be the same either way.
std::complex<double> responseOf(const FirTable& table, double hz, double rate) {
    return responseAt(Signal(table.rbegin(), table.rend()), hz, rate);
}

// The output comes before the input here, as in SetLayouts. Counts are taken from the masks so
// that the two cannot disagree.
void setLayouts(CSurroundVirtualizer& virtualizer, uint32_t outputMask, uint32_t inputMask) {
    virtualizer.SetLayouts({.channels = CountSetBits(outputMask), .channelMask = outputMask},
                           {.channels = CountSetBits(inputMask), .channelMask = inputMask});
}

void setUpRoom(CSurroundVirtualizer& virtualizer, uint32_t rate, uint32_t inputMask) {
    // A failed assertion leaves only this helper, and the calling test goes on. The 128 frames
    // match the longest block that render is asked for.
    ASSERT_TRUE(virtualizer.AllocateWork(128));
    virtualizer.SetSampleRate(rate);
    virtualizer.SetTableMode(true);
    virtualizer.SetProcessStereo(true);
    setLayouts(virtualizer, kMaskStereo, inputMask);
}

/// Every speaker slot of the output, for a signal in one slot of the input.
Audio render(CSurroundVirtualizer& virtualizer, size_t slot, const Signal& signal,
             uint32_t blockFrames = 128) {
    Audio input(kSpeakerSlots, Signal(signal.size())), output = input;
    input[slot] = signal;
    // The signal must be a whole number of blocks long, because a last, partial block would still
    // be processed at full length and run past the buffers.
    for (size_t first = 0; first < signal.size(); first += blockFrames) {
        _AUDIOBUFFER in{.frames = blockFrames}, out;
        // Each slot gets a buffer on both sides, whether or not the layout uses it, so a test can
        // also see that a slot stays silent.
        for (size_t s = 0; s < kSpeakerSlots; ++s) {
            in.channels[s] = input[s].data() + first;
            out.channels[s] = output[s].data() + first;
        }
        virtualizer.Process(out, in);
    }
    return output;
}

TEST(VirtualizerFilters, HaveTheirVoicingAt48kHz) {
    const VirtualizerFilters& f = *virtualizerFilters(48000);
    // The newest tap of both recursions must be 0: feedback can draw only on output that already
    // exists, not on the sample being computed.
    const struct {
        const FirTable& table;
        size_t taps;
        double newest, dc, dcTolerance = 1e-4;
    } cases[] = {
        {f.front.sum, 60, 0.58975, 0.5},
        {f.front.difference, 60, 0.58975, -0.0115},
        {f.side.sum, 80, 0.71386, 0.5},
        {f.side.difference, 80, 0.71386, -0.04},
        {f.back.sum, 72, 0.43218, 0.5},
        {f.back.difference, 72, 0.43218, -0.0501},
        {f.roomBackCentre, 48, 0.19408, 0.5},
        {f.speakerBackCentre, 48, 0.16476, 0.5},
        {f.narrowSpeakers.feedForward, 64, 0.88024, 1},
        {f.standardSpeakers.feedForward, 64, 0.84781, 2, 0.05},
        {f.narrowSpeakers.recursion, 64, 0, -0.98},
        {f.standardSpeakers.recursion, 64, 0, -0.96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(c.table.size(), c.taps);
        EXPECT_NEAR(c.table.back(), c.newest, 1e-4);
        EXPECT_NEAR(sumOf(c.table), c.dc, c.dcTolerance);
        if (c.newest != 0) {
            // The comparison is with the signed tap, so the newest tap must be both the largest in
            // magnitude and positive.
            EXPECT_EQ(peak(c.table), c.table.back());
        }
    }
}

TEST(VirtualizerFilters, CrossStagesAreStableAndSeparateTheEars) {
    for (const uint32_t rate : kRates) {
        const VirtualizerFilters& f = *virtualizerFilters(rate);
        for (auto [stage, degrees] : {std::pair{&f.narrowSpeakers, 15.0}, {&f.standardSpeakers, 30.0}}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << degrees << " degrees");
            double loopGain = 0;
            for (double hz = 0; hz < rate / 2; hz += 20)
                loopGain = std::max(loopGain, std::abs(responseOf(stage->recursion, hz, rate)));
            // Feedback whose gain stays below 1 at all frequencies dies away, so this bound is
            // what keeps the stage stable. At 0 Hz the gain is already 0.98 for the narrow
            // speakers.
            EXPECT_LE(loopGain, 0.985);

            // With the left input alone, the right speaker plays the left one through the recursion.
            const Signal right(stage->recursion.rbegin(), stage->recursion.rend());
            EXPECT_GT(meanSeparationDb(overLoudspeakers(impulse(1), right, rate, degrees), 300, 3000), 15);
        }
    }
}

TEST(VirtualizerFilters, PairsPassMonoBassUnchanged) {
    for (const uint32_t rate : kRates) {
        const VirtualizerFilters& f = *virtualizerFilters(rate);
        // A sum filter has a gain of one half at 0 Hz, so doubling it should give about 0 dB.
        for (const PairFilters* pair : {&f.front, &f.side, &f.back})
            EXPECT_NEAR(toDb(2 * std::abs(responseOf(pair->sum, 100, rate))), 0, 1) << rate;
    }
}

TEST(SurroundVirtualizer, MixesEachSpeakerToItsNeighbours) {
    constexpr float h = 0.70710677f;
    // Shares keep the power of the source where it is split evenly: two of 0.7071 or four of 0.5
    // have squares that add to 1. The side right shares of 0.366 and 0.634 add to 1 themselves
    // instead. The last output layout, 0x107, is expected to stay silent even for front left.
    const struct {
        uint32_t input, output;
        size_t from;
        std::map<size_t, float> to;
    } cases[] = {
        {0x13F, 0x3, kBackCentre, {{kFrontLeft, h}, {kFrontRight, h}}},
        {0x63F, 0xB, kSideRight, {{kFrontRight, 1}}},
        {0xFF, 0x3, kFrontLeftOfCentre, {{kFrontLeft, 1}}},
        {0xFF, 0x3F, kFrontRightOfCentre, {{kFrontRight, h}, {kFrontCentre, h}}},
        {0x3F, 0x7, kFrontCentre, {{kFrontCentre, 1}}},
        {0x3F, 0x7, kBackLeft, {{kFrontLeft, 1}}},
        {0x63F, 0x33, kSideLeft, {{kFrontLeft, h}, {kBackLeft, h}}},
        {0x63F, 0x33, kFrontCentre, {{kFrontLeft, h}, {kFrontRight, h}}},
        {0x13F, 0x33, kBackCentre, {{kBackLeft, h}, {kBackRight, h}}},
        {0x83F,
         0x33,
         kTopCentre,
         {{kFrontLeft, .5f}, {kFrontRight, .5f}, {kBackLeft, .5f}, {kBackRight, .5f}}},
        {0x83F,
         0x60F,
         kTopCentre,
         {{kFrontLeft, .5f}, {kFrontRight, .5f}, {kSideLeft, .5f}, {kSideRight, .5f}}},
        {0x3F, 0x603, kFrontCentre, {{kFrontLeft, h}, {kFrontRight, h}}},
        {0x13F, 0x60F, kBackCentre, {{kSideLeft, h}, {kSideRight, h}}},
        {0x63F, 0x3F, kSideRight, {{kFrontRight, 0.366f}, {kBackRight, 0.634f}}},
        {0x63F, 0x60F, kBackLeft, {{kSideLeft, 1}}},
        {0x3F, 0x107, kFrontLeft, {}},
    };
    CSurroundVirtualizer virtualizer;
    // The copy is needed because looking up a slot that the map lacks inserts it with 0, which is
    // just the gain expected there.
    for (auto c : cases) {
        setLayouts(virtualizer, c.output, c.input);
        const Audio output = render(virtualizer, c.from, impulse(128));
        // Only the first sample is compared, so the mix must act without delay. No work memory was
        // allocated, so no room is added.
        for (size_t slot = 0; slot < kSpeakerSlots; ++slot)
            EXPECT_EQ(output[slot][0], c.to[slot])
                << std::hex << c.input << " to " << c.output << ", " << slot;
    }
}

TEST(SurroundVirtualizer, TheRoomAnswersAtItsTapsAndRingsAtTheDiffusersDelay) {
    // The centre's direct sound is a bare impulse. Its first reflection is halved by the smoother and comes
    // through the all-pass at g at once and at 1 - g^2 one delay later.
    for (auto [rate, firstTap, diffuser] :
         {std::tuple{48000u, 171, 256}, {44100u, 157, 235}, {22050u, 79, 118}}) {
        CSurroundVirtualizer virtualizer;
        setUpRoom(virtualizer, rate, kMask5Point1);
        const Signal left = render(virtualizer, kFrontCentre, impulse(512))[kFrontLeft];
        // The comparison with 0 is exact: nothing at all may sound between the direct impulse and
        // the first reflection.
        EXPECT_EQ(peak(slice(left, 1, firstTap - 1)), 0) << rate;
        EXPECT_NEAR(left[firstTap], 0.13268445 * 0.5 * 0.6, 1e-6) << rate;
        EXPECT_NEAR(left[firstTap + diffuser], 0.13268445 * 0.5 * 0.64, 1e-6) << rate;
    }
}

TEST(SurroundVirtualizer, SoundsTheSameInAnyBlocksAndAfterAChangeOfRate) {
    const Signal input = noise(2048, 0.1);
    for (size_t slot : {kFrontLeft, kBackRight, kBackCentre}) {
        CSurroundVirtualizer fresh, changed;
        setUpRoom(fresh, 22050, kMask6Point1);
        setUpRoom(changed, 48000, kMask6Point1);
        fresh.SetMode(CSurroundVirtualizer::kModeNarrowSpeakers);
        changed.SetMode(CSurroundVirtualizer::kModeNarrowSpeakers);
        // This output is thrown away. It fills the virtualizer with sound at 48 kHz, which must
        // leave no trace once the rate has changed.
        render(changed, slot, input);
        changed.SetSampleRate(22050);
        EXPECT_LT(maxDifference(render(changed, slot, input, 128)[0], render(fresh, slot, input, 16)[0]),
                  1e-6);
    }
}

TEST(SurroundVirtualizer, WithoutWorkMemoryItDownmixes) {
    CSurroundVirtualizer virtualizer;
    setUpRoom(virtualizer, 48000, kMask5Point1);
    const Signal input = noise(256);
    // The same input is rendered with and without work memory. With it the room colours the sound;
    // after FreeBuffers the back left lands in the front left at gain 1, sample for sample.
    EXPECT_NE(render(virtualizer, kBackLeft, input)[kFrontLeft], input);
    virtualizer.FreeBuffers();
    EXPECT_EQ(render(virtualizer, kBackLeft, input)[kFrontLeft], input);
}

}  // namespace
}  // namespace qvapo::test
