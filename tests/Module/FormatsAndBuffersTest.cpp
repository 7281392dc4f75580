#include <gmock/gmock.h>

#include "Module/SpeakerConfig.h"
#include "Module/WorkBuffer.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

EfxFormat planar(uint32_t channels, uint32_t mask) { return {48000, channels, mask}; }

/// Each pointer as its distance from `base`, or -1 for null.
std::vector<ptrdiff_t> offsets(std::span<float* const> pointers, const float* base) {
    std::vector<ptrdiff_t> result;
    for (const float* pointer : pointers)
        result.push_back(pointer ? pointer - base : -1);
    return result;
}

TEST(MapChannelBuffers, PlacesChannelsBySlotAndByPosition) {
    struct Case {
        EfxFormat format;
        bool keepSide;
        std::array<ptrdiff_t, 12> slots;
        std::array<ptrdiff_t, 8> positions;
    };
    const Case cases[] = {
        {planar(1, 0x4),
         false,
         {0, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         {0, -1, 0, -1, -1, -1, -1, -1}},
        {planar(4, 0), false, {0, 1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1}, {0, 1, -1, -1, 2, 3, -1, -1}},
        {planar(5, 0), false, {0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1}, {0, 1, 2, 3, 4, -1, -1, -1}},
        {planar(2, 0x3F),
         false,
         {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         {0, 1, -1, -1, -1, -1, -1, -1}},
        {planar(7, 0x70F), false, {0, 1, 2, 3, -1, -1, -1, -1, 4, 5, 6, -1}, {0, 1, 2, 3, 5, 6, 4, -1}},
        {planar(7, 0x13F), false, {0, 1, 2, 3, 4, 5, -1, -1, 6, -1, -1, -1}, {0, 1, 2, 3, 4, 5, 6, -1}},
        {planar(6, 0x60F), false, {0, 1, 2, 3, -1, -1, -1, -1, -1, 4, 5, -1}, {0, 1, 2, 3, -1, -1, 4, 5}},
        {planar(7, 0x70F), true, {0, 1, 2, 3, -1, -1, -1, -1, 4, 5, 6, -1}, {0, 1, 2, 3, -1, -1, 5, 6}},
    };
    float memory[8];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.channelMask);
        const EfxBuffer buffer = MapChannelBuffers(c.format, memory, {.frames = 1, .keepSide = c.keepSide});
        EXPECT_THAT(offsets(buffer.data, memory), ElementsAreArray(c.slots));
        EXPECT_THAT(offsets(buffer.compactData, memory), ElementsAreArray(c.positions));
        EXPECT_EQ(ChannelList(buffer).size(), c.format.channelCount);
    }
}

TEST(MapChannelBuffers, KeepsThePlanesOfAChannelTogether) {
    WorkBuffer work(planar(2, 0x3), {.frames = 100, .bandFrames = 1, .auxFrames = 10});
    const float* base = work.samples().data();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    EXPECT_EQ(work.samples().size(), 226u);

    band_table table;
    LoadChannelPointers4(2, table, work.descriptor());
    LoadChannelPointers8(2, table, work.descriptor());
    const auto rightChannel = [&] {
        return offsets(std::array{table.in[1], table.out[1], table.outAux[1], table.inBand[0][1],
                                  table.outBand[2][1], table.in[2]},
                       base);
    };
    EXPECT_THAT(rightChannel(), ElementsAre(113, 113, 213, 223, 225, -1));
    AdvanceChannelPointers8(8, table, 1);
    EXPECT_THAT(rightChannel(), ElementsAre(114, 114, 213, 224, 226, -1));
    AdvanceChannelPointers4(8, table, 2);
    EXPECT_THAT(rightChannel(), ElementsAre(116, 116, 215, 224, 226, -1));
}

TEST(CopyHighRateChannels, CopiesOnlyUpperBandsAndOnlyAbove48kHz) {
    const PlaneSizes planes{.frames = 1, .bandFrames = 1};
    WorkBuffer source(planar(1, 0x4), planes), target(planar(1, 0x4), planes);
    std::ranges::fill(source.samples(), 1.0f);
    CopyHighRateChannels(target.descriptor(), source.descriptor(), 1, 48000);
    EXPECT_THAT(std::vector(target.samples().begin(), target.samples().end()), ElementsAre(0, 0, 0, 0));
    CopyHighRateChannels(target.descriptor(), source.descriptor(), 1, 96000);
    EXPECT_THAT(std::vector(target.samples().begin(), target.samples().end()), ElementsAre(0, 1, 1, 1));
}

TEST(ChannelMasks, ListsAndDefaultsFollowTheChannelCount) {
    EXPECT_THAT(GetSupportedChannelMasks(planar(2, 0x30)), ElementsAre(0x3, 0));
    EXPECT_THAT(GetSupportedChannelMasks(planar(6, 0x60F)), ElementsAre(0x60F, 0));
    EXPECT_THAT(GetSupportedChannelMasks(planar(7, 0)), ElementsAre(0x13F, 0));
    EXPECT_THAT(GetSupportedChannelMasks(planar(4, 0x33), MaskList::Extended),
                ElementsAre(0x33, 0xF, 0x107, 0));
    EXPECT_THAT(GetSupportedChannelMasks(planar(5, 0x37)), ElementsAre());

    EXPECT_EQ(CopyFormatFillMask(planar(6, 0), planar(6, 0x60F)).channelMask, 0x60Fu);
    EXPECT_EQ(CopyFormatFillMask(planar(6, 0), planar(2, 0x3)).channelMask, 0x3Fu);
    EXPECT_EQ(CopyFormatFillMask(planar(6, 0x3F), planar(6, 0x60F)).channelMask, 0x3Fu);
}

TEST(SampleRates, HighRatesHaveABaseRateAndUpperBands) {
    for (auto [rate, base, multiple, bands] : {std::array{16000u, 16000u, 1u, 0u},
                                               {48000, 48000, 1, 0},
                                               {64000, 64000, 1, 0},
                                               {88200, 44100, 2, 1},
                                               {192000, 48000, 4, 3},
                                               {384000, 48000, 8, 3}}) {
        EXPECT_EQ(BaseSampleRate(rate), base);
        EXPECT_EQ(SampleRateMultiple(rate), multiple);
        EXPECT_EQ(SampleRateMultipleIndex(rate), bands);
    }
}

TEST(SpeakerConfig, OneChannelWinsOverTheModeAndTheModeOverTheMask) {
    EXPECT_EQ(SelectSpeakerConfigForMode(1, 2, 8), 13u);
    EXPECT_EQ(SelectSpeakerConfigForMode(6, 2, 8), 0u);
    EXPECT_EQ(SelectSpeakerConfigForMode(6, 1, 8), 1u);
    EXPECT_EQ(SelectSpeakerConfigForMode(6, 3, ChannelMaskToSpeakerConfig(0xFF, 1)), 8u);
    EXPECT_EQ(ChannelMaskToSpeakerConfigOrNone(0x1F), 20u);
    EXPECT_EQ(CaptureMaskToSpeakerConfigOrNone(0x3), 14u);
}

}  // namespace
}  // namespace qvapo::test
