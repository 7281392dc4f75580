/*
 * Exercises the sample converters, copies, denormal guards and channel interleaving with small
 * inputs whose results can be worked out by hand. Conversions go through one helper that sizes the
 * output from the elements per sample, while the channel tests write, split and extract the same
 * frames in every width.
 */
#include <numeric>

#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

using Bytes = std::vector<uint8_t>;

/// `outWidth` and `inWidth` are the elements per sample.
template <typename Out, typename In>
std::vector<Out> converted(void (CHspSystem::*convert)(Out*, const In*, uint32_t) const,
                           const std::vector<In>& in, size_t outWidth = 1, size_t inWidth = 1) {
    // Packed 24-bit samples take three bytes, so six input bytes with inWidth 3 make two output
    // samples. The empty call that follows shows that null pointers are accepted with a count of
    // zero.
    std::vector<Out> out(in.size() / inWidth * outWidth);
    (kGeneric.*convert)(nullptr, nullptr, 0);
    (kGeneric.*convert)(out.data(), in.data(), in.size() / inWidth);
    return out;
}

TEST(HspConversions, EveryInt16ValueSurvivesFloat) {
    std::vector<int16_t> all(65536);
    std::iota(all.begin(), all.end(), -32768);
    const Signal floats = converted(&CHspSystem::ConvertInt16ToFloat, all);
    EXPECT_EQ(floats.front(), -1.0f);
    // Going back to the same integers proves that both directions use the scale 32768 and that no
    // two inputs merge.
    EXPECT_EQ(converted(&CHspSystem::ConvertFloatToInt16, floats), all);
}

TEST(HspConversions, FloatToIntegerRoundsToEvenAndSaturates) {
    // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Full scale 1
    // would be 32768, one too many for the type, so it is held to 32767, and NaN becomes 0.
    EXPECT_THAT(converted(&CHspSystem::ConvertFloatToInt16,
                          {1, -1, 0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -1.5f / 32768, 7e4f, -7e4f, NAN}),
                ElementsAre(32767, -32768, 0, 2, 2, -2, 32767, -32768, 0));
    // 0x3p-32 times 2^31 is 1.5, which rounds to 2.
    EXPECT_THAT(converted(&CHspSystem::ConvertFloatToInt32, {1, -1, 0.5f, -3, 0x3p-32f}),
                ElementsAre(INT32_MAX, INT32_MIN, 0x40000000, INT32_MIN, 2));
    // The bytes come out lowest first, so 0x7FFFFF is stored as FF FF 7F.
    EXPECT_THAT(converted(&CHspSystem::ConvertFloatToInt24, {1, -1, 0x030201p-23f}, 3),
                ElementsAre(0xFF, 0xFF, 0x7F, 0, 0, 0x80, 1, 2, 3));
    EXPECT_THAT(converted(&CHspSystem::ConvertFloatToUInt8, {0, 1, -1, 0.5f, -2}),
                ElementsAre(128, 255, 0, 192, 0));
}

TEST(HspConversions, IntegerFormatsKeepTheirScaleAndDropLowBits) {
    const Bytes packed{0x01, 0x02, 0x83, 0, 0, 0x40};
    // The three bytes 01 02 83 fill the top of the 32-bit word and leave its lowest byte zero,
    // which keeps the sign bit in place.
    const auto first = static_cast<int32_t>(0x83020100);
    EXPECT_THAT(converted(&CHspSystem::ConvertInt24ToInt32, packed, 1, 3), ElementsAre(first, 0x40000000));
    EXPECT_THAT(converted(&CHspSystem::ConvertInt24ToInt16, packed, 1, 3), ElementsAre(first >> 16, 0x4000));
    EXPECT_THAT(converted(&CHspSystem::ConvertInt24ToFloat, packed, 1, 3),
                ElementsAre(first * 0x1p-31f, 0.5f));
    // The low 16 bits are cut off, not rounded: 0x1FFFF is almost 2 in units of 65536 and still
    // gives 1, and -1 stays -1.
    EXPECT_THAT(converted(&CHspSystem::ConvertInt32ToInt16, {-1, 0x1FFFF}), ElementsAre(-1, 1));
    // Unsigned bytes are centred on 128, so 255 becomes 127 * 256 = 32512.
    EXPECT_THAT(converted(&CHspSystem::ConvertUInt8ToInt16, {0, 255}), ElementsAre(-32768, 32512));
    EXPECT_THAT(converted(&CHspSystem::ConvertUInt8ToFloat, {0, 192}), ElementsAre(-1, 0.5f));
    EXPECT_THAT(converted(&CHspSystem::ConvertInt32ToFloat, {INT32_MIN, 1 << 30}), ElementsAre(-1, 0.5f));
    // These two formats hold their value in the low bits of the word, so full scale is 2^23 here
    // and 2^15 below.
    EXPECT_THAT(converted(&CHspSystem::ConvertInt24In32ToFloat, {-(1 << 22)}), ElementsAre(-0.5f));
    EXPECT_THAT(converted(&CHspSystem::ConvertInt16In32ToFloat, {-(1 << 14)}), ElementsAre(-0.5f));
}

TEST(HspConversions, CopiesMoveTheirWidthAndNoMore) {
    const std::pair<decltype(&CHspSystem::CopySamples8), int> copies[] = {{&CHspSystem::CopySamples8, 1},
                                                                          {&CHspSystem::CopySamples16, 2},
                                                                          {&CHspSystem::CopySamples24, 3},
                                                                          {&CHspSystem::CopySamples32, 4}};
    for (const auto& [copy, width] : copies) {
        Bytes out(32);
        (kGeneric.*copy)(out.data(), Bytes(32, 1).data(), 5);
        // Five samples are no multiple of four, so a copy that rounded up to whole vectors would
        // leave more ones than this.
        EXPECT_EQ(std::ranges::count(out, 1), 5 * width);
    }
}

TEST(HspConversions, DenormalGuardsFillWholeGroupsOfEight) {
    constexpr float e = 1e-8f;
    Signal plain(9), alternative(9);
    // A count of 5 still writes eight values, so a buffer needs room up to the next multiple of
    // eight; the ninth value stays zero.
    kGeneric.AddDenormalGuardInPlace(plain.data(), 5);
    kGeneric.AddDenormalGuardInPlaceAlt(alternative.data(), 8);
    EXPECT_THAT(plain, ElementsAre(e, e, e, e, -e, -e, -e, -e, 0));
    EXPECT_THAT(alternative, ElementsAre(-e, -e, e, -e, e, e, e, -e, 0));
}

template <typename Sample>
using StridedMove = void (CHspSystem::*)(Sample*, const Sample*, uint32_t, uint32_t) const;

// The split member is a free template type because it takes an array of output pointers, unlike
// the other two moves.
template <typename Sample, typename Split>
void checkChannelMoves(StridedMove<Sample> insert, Split split, StridedMove<Sample> extract,
                       size_t width = 1) {
    constexpr uint32_t kFrames = 7;
    std::vector<std::vector<Sample>> channels(3, std::vector<Sample>(kFrames * width)), back = channels;
    std::vector<Sample> frames(3 * kFrames * width), one(kFrames * width);
    for (size_t c = 0; c < 3; ++c) {
        // Starting at 0, 50 and 100 keeps the channels distinct and within a signed byte: the
        // longest run, 21 packed bytes, ends at 120.
        std::iota(channels[c].begin(), channels[c].end(), 50 * c);
        (kGeneric.*insert)(frames.data() + c * width, channels[c].data(), kFrames, 3);
    }
    // With three channels, sample 4 is channel 1 of frame 1. This pins the layout itself, which a
    // round trip alone would not.
    EXPECT_EQ(frames[4 * width], channels[1][width]);

    Sample* const outputs[] = {back[0].data(), back[1].data(), back[2].data()};
    (kGeneric.*split)(outputs, frames.data(), kFrames, 3);
    EXPECT_EQ(back, channels);
    (kGeneric.*extract)(one.data(), frames.data() + 2 * width, kFrames, 3);
    EXPECT_EQ(one, channels[2]);
}

TEST(HspConversions, ChannelsSurviveInterleavingInEveryWidth) {
    using H = CHspSystem;
    checkChannelMoves(&H::InterleaveChannel32, &H::DeinterleaveChannels32, &H::ExtractChannel32);
    checkChannelMoves(&H::InterleaveChannelFloat, &H::DeinterleaveChannelsFloat, &H::ExtractChannelFloat);
    checkChannelMoves(&H::InterleaveChannel24, &H::DeinterleaveChannels24, &H::ExtractChannel24, 3);
    checkChannelMoves(&H::InterleaveChannel16, &H::DeinterleaveChannels16, &H::ExtractChannel16);
    checkChannelMoves(&H::InterleaveChannel8, &H::DeinterleaveChannels8, &H::ExtractChannel8);
}

}  // namespace
}  // namespace qvapo::test
