/*
 * Checks how a module's two sides agree on a sample format. The first test puts pairs of formats
 * to the negotiation, from the input and from the output side; the second fixes when two formats
 * count as equal, and the last turns a negotiation's result and suggestion into the media type
 * handed back to the caller. Formats are plain records until that last step, which works with COM
 * objects.
 */
#include "Effects/VoiceCapture/FloatFormats.h"

#include <gtest/gtest.h>

#include "Platform/Com/ComPtr.h"

namespace qvapo::test {
namespace {

using Record = UNCOMPRESSEDAUDIOFORMAT;

// Four bytes hold all 32 bits of a sample.
Record floats(DWORD channels, DWORD mask, float rate = 48000) {
    return {KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, channels, 4, 32, rate, mask};
}

const Record kStereo = floats(2, 0x3);
const Record kPcmStereo{KSDATAFORMAT_SUBTYPE_PCM, 2, 2, 16, 48000, 0x3};

TEST(FloatFormats, NegotiatesEitherSide) {
    struct Case {
        Record requested, opposite;
        bool sameRate;
        HRESULT result;
        bool changesChannels;
    };
    // Every row must suggest 48 kHz float stereo, even where it is refused. A request for PCM or
    // for 44.1 kHz is answered by S_FALSE and that suggestion. Of the partners with other channel
    // counts, 0x3F contains the front pair 0x3 and is accepted as a change of channels, while 0x4
    // and 0x3C lack it and are refused. If the rates need not match, even mono at 8 kHz is
    // accepted, without a change of channels.
    const Case cases[] = {
        {kStereo, kStereo, true, S_OK, false},
        {kPcmStereo, kStereo, true, S_FALSE, false},
        {floats(2, 0x3, 44100), kStereo, true, S_FALSE, false},
        {kStereo, floats(6, 0x3F), true, S_OK, true},
        {kStereo, floats(1, 0x4), true, APOERR_FORMAT_NOT_SUPPORTED, false},
        {kStereo, floats(4, 0x3C), true, APOERR_FORMAT_NOT_SUPPORTED, false},
        {kStereo, floats(1, 0x4, 8000), false, S_OK, false},
    };
    for (const Case& c : cases) {
        for (const bool isInput : {true, false}) {
            Record suggested{};
            // Starts as the opposite of what is expected, so a call that leaves it unwritten
            // fails.
            bool changesChannels = !c.changesChannels;
            // The function takes the input's format first, so the request changes places with its
            // opposite for the output side.
            EXPECT_EQ(NegotiateFloatFormat(isInput, isInput ? c.requested : c.opposite,
                                           isInput ? c.opposite : c.requested, c.sameRate, &suggested,
                                           &changesChannels),
                      c.result)
                << &c - cases;
            EXPECT_EQ(changesChannels, c.changesChannels) << &c - cases;
            EXPECT_TRUE(IsSameUncompressedFormat(suggested, kStereo)) << &c - cases;
        }
    }
}

// A mask of zero or of the top bit alone names no positions and matches the front pair. The back
// pair, 0x30, does name some and differs.
TEST(FloatFormats, AnOpenMaskEqualsAnyOther) {
    EXPECT_TRUE(UncompressedFormatsEqual(kStereo, floats(2, 0)));
    EXPECT_TRUE(UncompressedFormatsEqual(floats(2, 0x80000000), kStereo));
    EXPECT_FALSE(UncompressedFormatsEqual(kStereo, floats(2, 0x30)));
}

TEST(FloatFormats, AnswersWithTheRequestedOrTheSuggestedType) {
    ComPtr<IAudioMediaType> requested, answer;
    ASSERT_EQ(CreateAudioMediaTypeFromUncompressedAudioFormat(&kPcmStereo, requested.put()), S_OK);
    const auto complete = [&](HRESULT result, const Record& suggested) {
        return CompleteFormatQuery(result, answer.put(), requested.get(), kPcmStereo, suggested);
    };

    EXPECT_EQ(complete(S_OK, kPcmStereo), S_OK);
    // An accepted request comes back as the very same object, not as a copy.
    EXPECT_EQ(answer.get(), requested.get());
    ASSERT_EQ(complete(S_FALSE, kStereo), S_FALSE);
    EXPECT_TRUE(isFloat32(*answer->GetAudioFormat()));
    // A suggestion equal to the request offers nothing new, so S_FALSE becomes a refusal. Other
    // errors pass through.
    EXPECT_EQ(complete(S_FALSE, kPcmStereo), APOERR_FORMAT_NOT_SUPPORTED);
    EXPECT_EQ(complete(E_POINTER, kStereo), E_POINTER);
}

}  // namespace
}  // namespace qvapo::test
