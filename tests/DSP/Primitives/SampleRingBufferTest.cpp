/*
 * Exercises a multi-channel ring buffer with one write cursor and one or more readers. Reading and
 * writing samples leaves the cursors where they are; the caller moves them separately, which lets
 * several channels be handled at the same position and lets a cursor step back. A random run
 * against a plain queue covers the bookkeeping, and small rings started just before the wrap cover
 * the copies, spans, weights and integer formats.
 */
#include "DSP/Primitives/SampleRingBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Support/Signals.h"

namespace qvapo::test {
namespace {

using testing::Each;
using testing::ElementsAre;

/// One channel of eight frames with both cursors at `index`, so that a few frames reach across the wrap.
CSampleRingBuffer ringAt(int32_t index, const Signal& frames = {}) {
    // The frames are written but the write cursor is not advanced, so the ring reports nothing
    // readable although the data lies right ahead of both cursors.
    CSampleRingBuffer ring;
    ring.Resize(1, 8);
    ring.AdvanceRead(index);
    ring.AdvanceWrite(index);
    ring.WriteChannelFromInterleaved(frames.data(), static_cast<int32_t>(frames.size()), 1, 1.0f);
    return ring;
}

// Reads from the read cursor without moving it, so repeated calls see the same place.
Signal next(const CSampleRingBuffer& ring, int32_t count) {
    Signal frames(count);
    ring.ReadChannelToInterleaved(frames.data(), count, 1, 1.0f);
    return frames;
}

TEST(SampleRingBuffer, RandomTrafficMatchesAnEndlessQueue) {
    constexpr int kChannels = 3, kCapacity = 37;
    CSampleRingBuffer ring(2);
    ring.Resize(kChannels, kCapacity);
    Signal queue;  // interleaved, everything ever written
    int written = 0, highWater = 0;
    std::array<int, 2> read{};
    std::mt19937 random(1);
    const auto upTo = [&](int most) { return static_cast<int>(random() % (most + 1)); };

    for (uint32_t round = 1; round <= 10000; ++round) {
        const auto reader = static_cast<uint16_t>(upTo(1));
        ring.SelectReader(reader);
        // The slowest reader decides how much may be written; the plain free count looks at the
        // selected reader alone.
        const int unread = written - std::min(read[0], read[1]);
        ASSERT_EQ(ring.GetReadableFrames(), written - read[reader]);
        ASSERT_EQ(ring.GetFreeFrames(), kCapacity - (written - read[reader]));
        ASSERT_EQ(ring.GetMaxUnreadFrames(), unread);
        ASSERT_EQ(ring.GetFreeFramesAllReaders(), kCapacity - unread);

        if (upTo(2) == 0) {
            const int count = upTo(kCapacity - unread);
            // One spare frame keeps `&block[c]` valid when `count` is 0.
            const Signal block = noise((count + 1) * kChannels, 1.0, round);
            for (uint16_t c = 0; c < kChannels; ++c) {
                ring.SelectChannel(c);
                ring.WriteChannelFromInterleaved(&block[c], count, kChannels, 1.0f);
            }
            // Drops frames that a write cursor moved back is about to overwrite, along with the
            // spare frame of the previous block.
            queue.resize(written * kChannels);
            queue.insert(queue.end(), block.begin(), block.end());
            // Frames written and then stepped back over have still replaced older ones, so this
            // never goes down.
            highWater = std::max(highWater, written + count);
            // The write cursor may end up to 3 frames short, even behind where it began, but not
            // behind the faster reader, which would make its readable count negative.
            const int moved = count - upTo(std::min(3, written + count - std::max(read[0], read[1])));
            ring.AdvanceWrite(moved);
            written += moved;
        } else {
            const int count = upTo(written - read[reader]);
            Signal block((count + 1) * kChannels);
            for (uint16_t c = 0; c < kChannels; ++c) {
                ring.SelectChannel(c);
                ring.ReadChannelToInterleaved(&block[c], count, kChannels, 1.0f);
            }
            ASSERT_EQ(slice(block, 0, count * kChannels),
                      slice(queue, read[reader] * kChannels, count * kChannels));
            // With 50 frames written, frame 49 has taken the slot of frame 12, so a reader may
            // step back to 13 at the earliest.
            const int oldestKept = std::max(0, highWater - kCapacity);
            const int moved = count - upTo(std::min(5, read[reader] + count - oldestKept));
            ring.AdvanceRead(moved);
            read[reader] += moved;
        }
    }
    // Makes sure that the run really went round the ring many times.
    EXPECT_GT(written, 100 * kCapacity);
}

TEST(SampleRingBuffer, CountsHonourMarginsAndInactiveReaders) {
    CSampleRingBuffer ring(2);
    ring.Resize(1, 8);
    ring.AdvanceRead(3);
    EXPECT_EQ(ring.GetReadableFrames(), -3);
    EXPECT_EQ(ring.SeekWrite(7), 7);
    ring.setReaderMargins(1, 2);
    // Of 7 - 3 = 4 unread frames the first margin holds back 1. Reader 1 still stands at 0 and has
    // no margins, so it limits the free frames to 8 - 7 = 1.
    EXPECT_EQ(ring.GetReadableFrames(), 3);
    EXPECT_EQ(ring.GetFreeFramesAllReaders(), 1);

    ring.SetReaderActive(false);  // reader 0 counts regardless
    ring.SelectReader(1);
    ring.SetReaderActive(false);
    EXPECT_EQ(ring.GetMaxUnreadFrames(), 4);
    // Now only reader 0 counts: 8 - 4 unread - 2 for the second margin.
    EXPECT_EQ(ring.GetFreeFramesAllReaders(), 2);
    EXPECT_EQ(ring.SeekRead(-20), -20);
    // Positions may be negative: -20 falls on slot 4 of 8.
    EXPECT_EQ(ring.GetReadSpans(1).first.data(), ring.GetChannelBuffer(0) + 4);
}

TEST(SampleRingBuffer, KeepsItsContentUnlessItHasToGrow) {
    CSampleRingBuffer ring;
    ring.Resize(4, 16);
    ring.WriteSample(5.0f);
    ring.AdvanceWrite(1);
    // A smaller request keeps the storage, the cursors and the content: 16 - 1 frames stay free.
    // Reset then moves only the cursors, while Clear also zeroes the samples.
    ring.Resize(2, 8);
    EXPECT_EQ(ring.GetFreeFrames(), 15);
    ring.Reset();
    EXPECT_EQ(ring.GetFreeFrames(), 16);
    EXPECT_EQ(ring.ReadSample(), 5.0f);
    ring.Clear();
    EXPECT_EQ(ring.ReadSample(), 0.0f);

    ring.WriteSample(5.0f);
    ring.AdvanceWrite(1);
    // Growth is judged by frames as well: 2 * 17 samples would fit into the old 4 * 16, yet the
    // ring starts over empty.
    ring.Resize(2, 17);
    EXPECT_EQ(ring.GetFreeFrames(), 17);
    EXPECT_EQ(ring.ReadSample(), 0.0f);
}

TEST(SampleRingBuffer, IsHarmlessWithoutStorage) {
    CSampleRingBuffer ring = ringAt(3);
    // A size that cannot be had leaves no storage behind, not even that of the earlier ring, and
    // later calls must neither write nor count anything.
    ring.Resize(8, 0xFFFFFFFF);
    ring.WriteSample(1.0f);
    ring.ClearAheadOfWrite(4);
    ring.AdvanceWrite(4);
    EXPECT_EQ(ring.GetFreeFramesAllReaders(), 0);
    EXPECT_EQ(ring.GetReadableFrames(), 0);
    EXPECT_EQ(ring.ReadSample(), 0.0f);
}

TEST(SampleRingBuffer, SpansClearsAndDotProductsReachAcrossTheWrap) {
    CSampleRingBuffer ring = ringAt(6, ramp(5));
    EXPECT_THAT(ring.GetWriteSpans(5).first, ElementsAre(1, 2));
    EXPECT_THAT(ring.GetWriteSpans(5).second, ElementsAre(3, 4, 5));
    const Signal coefs{1000, 100, 10, 1};
    // Forward is 1 * 1000 + 2 * 100 + 3 * 10 + 4; the reversed product pairs the last coefficient
    // with the first frame.
    EXPECT_EQ(ring.DotForward(coefs.data(), 4), 1234);
    EXPECT_EQ(ring.DotReversed(coefs.data(), 4), 4321);

    ring.AdvanceRead(3);
    // History ends with the frame under the cursor, here the 4 in slot 1. The first span is the
    // newer part, from slot 0 up to the cursor, and the second the older part before the wrap.
    EXPECT_THAT(ring.GetHistorySpans(3).first, ElementsAre(3, 4));
    EXPECT_THAT(ring.GetHistorySpans(3).second, ElementsAre(2));
    ring.AdvanceRead(-2);
    // Clears slots 7 and 0 from the read cursor; the write cursor, still at 6, clears the third.
    ring.ClearAhead(2);
    ring.ClearAheadOfWrite(1);
    ring.AdvanceRead(-1);
    EXPECT_THAT(next(ring, 5), ElementsAre(0, 0, 0, 4, 5));
}

TEST(SampleRingBuffer, WeightsRunOnAcrossTheWrap) {
    const Signal weights = ramp(4), strided{1, 9, 1, 9, 1, 9, 1};
    CSampleRingBuffer ring = ringAt(6, Signal(4, 7.0f));
    ring.WriteChannelFromInterleavedWeighted(strided.data(), 4, 2, weights.data(), 2.0f);
    ring.AddInterleavedToChannelWeighted(strided.data(), 4, 2, weights.data(), -1.0f);
    ring.AddInterleavedToChannel(strided.data(), 4, 2, 10.0f);
    // The first frame goes 2 * 1, then - 1, then + 10. After the wrap the weights must go on with
    // 3, not start again at 1; a wrong stride would bring in the 9s.
    EXPECT_THAT(next(ring, 4), ElementsAre(11, 12, 13, 14));

    Signal out(7, 7.0f);
    ring.ReadChannelToInterleavedWeighted(out.data(), 4, 2, weights.data(), 2.0f);
    ring.AddChannelToInterleavedWeighted(out.data(), 4, 2, weights.data(), -1.0f);
    ring.AddChannelToInterleaved(out.data(), 4, 2, -1.0f);
    // The 7s between the frames must survive, since they belong to other channels.
    EXPECT_THAT(out, ElementsAre(0, 7, 12, 7, 26, 7, 42));
}

TEST(SampleRingBuffer, CopiesBetweenRingsThatWrapAtDifferentFrames) {
    const Signal weights = ramp(5);
    const CSampleRingBuffer source = ringAt(6, ramp(5));
    CSampleRingBuffer target = ringAt(5, Signal(5, 7.0f));
    // The source wraps after two frames and the target after three, so five frames split into runs
    // of 2, 1 and 2. The count is taken as given, even though neither ring reports readable
    // frames.
    source.CopyReadableTo(target, 5, 2.0f);
    EXPECT_THAT(next(target, 5), ElementsAre(2, 4, 6, 8, 10));
    source.CopyReadableToWeighted(target, 5, weights.data(), 2.0f);
    EXPECT_THAT(next(target, 5), ElementsAre(2, 8, 18, 32, 50));
    source.AddReadableTo(target, 5, weights.data(), -2.0f);
    EXPECT_THAT(next(target, 5), Each(0));
    EXPECT_EQ(target.GetReadableFrames(), 0);
}

TEST(SampleRingBuffer, IntegersTruncateAndSaturate) {
    const CSampleRingBuffer ring = ringAt(6, {1.0f, -1.0f, -1.75f / 32768, 2.0f, -1e30f, NAN});
    std::array<int16_t, 6> int16{};
    ring.ReadChannelToInt16(int16.data(), 6, 1, nullptr);
    EXPECT_THAT(int16, ElementsAre(32767, -32768, -1, 32767, -32768, 0));
    ring.AddChannelToInt16(int16.data(), 3, 1, Signal{1.0f, -0.25f, 2.0f}.data());
    // Weights scale the ring's frame, not the integer it is added to: -32768 + 8192 = -24576, and
    // -1 - 3.5 ends as -4.
    EXPECT_THAT(int16, ElementsAre(32767, -24576, -4, 32767, -32768, 0));

    std::array<int32_t, 6> int32{};
    ring.ReadChannelToInt32(int32.data(), 6, 1, nullptr);
    // Full scale is 2^30 here, which leaves a factor of two before saturation.
    EXPECT_THAT(int32, ElementsAre(1 << 30, -(1 << 30), -57344, INT32_MAX, INT32_MIN, 0));

    std::array<uint8_t, 9> bytes{};
    ring.ReadChannelToInt24(bytes.data(), 2, 2);
    // Three bytes per sample, lowest first, and the stride counts samples rather than bytes.
    EXPECT_THAT(bytes, ElementsAre(0xFF, 0xFF, 0x7F, 0, 0, 0, 0x00, 0x00, 0x80));
    ring.ReadChannelToUInt8(bytes.data(), 6, 1);
    // Truncation comes before the offset of 128: the tiny negative frame becomes 0 and then 128,
    // not 127. NaN lands on the same midpoint.
    EXPECT_THAT(std::span(bytes).first(6), ElementsAre(255, 0, 128, 255, 0, 128));
}

TEST(SampleRingBuffer, IntegersScaleToFloats) {
    CSampleRingBuffer ring = ringAt(7);
    const Signal weights{1, 3};
    const int16_t int16[] = {-32768, 0, 8192};
    ring.WriteChannelFromInt16(int16, 2, 2, weights.data());
    ring.AddInt16ToChannel(int16, 2, 2, nullptr);
    // Null weights count as 1: -1 * 1 - 1 = -2 and 0.25 * 3 + 0.25 = 1.
    EXPECT_THAT(next(ring, 2), ElementsAre(-2, 1));

    const int32_t int32[] = {INT32_MIN, 0, 1 << 29};
    ring.WriteChannelFromInt32(int32, 2, 2, weights.data());
    EXPECT_THAT(next(ring, 2), ElementsAre(-2, 1.5f));

    const uint8_t bytes[] = {0x00, 0x00, 0x80, 0, 0, 0, 0xFF, 0x80, 0x01};
    ring.WriteChannelFromInt24(bytes, 2, 2);
    EXPECT_THAT(next(ring, 2), ElementsAre(-1, 0x0180FF / 8388608.0f));
    ring.WriteChannelFromUInt8(bytes, 2, 6);
    EXPECT_THAT(next(ring, 2), ElementsAre(-1, 0.9921875f));
}

}  // namespace
}  // namespace qvapo::test
