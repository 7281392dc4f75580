/*
 * Converts between the compact stream description and the kernel streaming and wave structures in
 * both directions. Formats are first sent there and back for the supported sample types, in an
 * extensible and a plain structure. After that come masks that do not fit the channels,
 * unsupported sample sizes, and headers whose stated size is too small for the data they announce.
 */
#include "Container/Formats/StreamFormats.h"

#include <gtest/gtest.h>

#include "Platform/Apo/MediaType.h"

namespace qvapo::test {
namespace {

TEST(StreamFormats, SurviveTheRoundTripThroughKernelStreaming) {
    // Indexed by sample type; the last two, 32-bit integer and float, both take 4 bytes.
    const uint32_t bytesOfType[] = {0, 1, 2, 3, 4, 4};
    for (uint32_t type = kSampleTypeInt8; type <= kSampleTypeFloat; ++type) {
        StreamFormat back;
        const StreamFormat surround{96000, type, 6, kMask5Point1Side};
        KsWaveFormat<WAVEFORMATEXTENSIBLE> extensible;
        ASSERT_EQ(fromStreamFormat(surround, extensible), kStreamOk);
        // The 64-byte KSDATAFORMAT is followed by the 40 bytes of WAVEFORMATEXTENSIBLE.
        EXPECT_EQ(extensible.header.FormatSize, 104u);
        EXPECT_EQ(DWORD{extensible.wave.Format.nAvgBytesPerSec}, 96000 * 6 * bytesOfType[type]);
        EXPECT_EQ(toStreamFormat(extensible.header, back), kStreamOk);
        EXPECT_EQ(back, surround);

        KsWaveFormat<WAVEFORMATEX> plain;
        // A plain structure has no mask, so six channels cannot be described in it.
        EXPECT_EQ(fromStreamFormat(surround, plain), kStreamUnsuccessful);
        ASSERT_EQ(fromStreamFormat({44100, type, 2, kMaskStereo}, plain), kStreamOk);
        // 64 bytes of header and 18 of WAVEFORMATEX.
        EXPECT_EQ(plain.header.FormatSize, 82u);
        EXPECT_EQ(WORD{plain.wave.wFormatTag}, type == kSampleTypeFloat ? 3 : 1);
        EXPECT_EQ(toStreamFormat(plain.header, back), kStreamOk);
        // The stereo mask is lost on the way and comes back as 0x80000000.
        EXPECT_EQ(back, (StreamFormat{44100, type, 2, 0x80000000}));
    }
    WAVEFORMATEXTENSIBLE wave;
    EXPECT_EQ(fromStreamFormat({48000, kSampleTypeUnknown, 2, 0}, wave), kStreamUnsuccessful);
}

TEST(StreamFormats, CutTheMaskToTheChannelsAndRefuseOtherSamples) {
    StreamFormat format;
    const auto convert = [&](const GUID& subtype, WORD channels, WORD bits, DWORD mask) {
        const WAVEFORMATEXTENSIBLE wave = makeExtensibleFormat(subtype, 48000, channels, bits, mask);
        return toStreamFormat(wave.Format, format);
    };
    EXPECT_EQ(convert(KSDATAFORMAT_SUBTYPE_PCM, 5, 16, 0x60F), kStreamOk);
    // 0x60F has six bits for five channels, so the highest, 0x400, is dropped.
    EXPECT_EQ(format.channelMask, 0x20Fu);
    EXPECT_EQ(convert(KSDATAFORMAT_SUBTYPE_PCM, 4, 16, 0x3), kStreamOk);
    // A mask with fewer bits than channels is kept and not filled up.
    EXPECT_EQ(format.channelMask, 0x3u);
    EXPECT_EQ(convert(KSDATAFORMAT_SUBTYPE_PCM, 2, 20, 0x3), kStreamInvalidParameter);
    EXPECT_EQ(convert(KSDATAFORMAT_SUBTYPE_PCM, 2, 40, 0x3), kStreamInvalidParameter);
    EXPECT_EQ(convert(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 64, 0x3), kStreamInvalidParameter);
    EXPECT_EQ(convert(KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL, 2, 16, 0x3), kStreamInvalidParameter);
    // Three channels in a plain format are refused, since nothing tells where they belong.
    EXPECT_EQ(toStreamFormat(WAVEFORMATEX{WAVE_FORMAT_PCM, 3, 48000, 288000, 6, 16, 0}, format),
              kStreamInvalidParameter);
}

TEST(StreamFormats, ReadOnlyWhatTheHeaderCovers) {
    // The layout of a DirectSound format: two ULONGs stand between the header and the wave format,
    // so the wave format ends at 64 + 8 + 18 = 90 bytes. At 89 its last byte is not covered.
    struct {
        KSDATAFORMAT header{};
        ULONG flags[2]{};
        WAVEFORMATEX wave{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    } directSound;
    directSound.header.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    directSound.header.Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
    StreamFormat format;
    directSound.header.FormatSize = 89;
    EXPECT_EQ(toStreamFormat(directSound.header, format), kStreamUnsuccessful);
    directSound.header.FormatSize = 90;
    EXPECT_EQ(toStreamFormat(directSound.header, format), kStreamOk);
    EXPECT_EQ(format, (StreamFormat{8000, kSampleTypeInt16, 1, kNoChannelMask}));

    // The extensible tag announces 22 more bytes, which would end at 112, but the header still
    // covers 90. They must not be read.
    directSound.wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    directSound.wave.cbSize = 22;
    EXPECT_EQ(toStreamFormat(directSound.header, format), kStreamInvalidParameter);
    // This GUID is not a wave format specifier, so the conversion gives up with a different code
    // before it judges the wave format.
    directSound.header.Specifier = KSDATAFORMAT_TYPE_AUDIO;
    EXPECT_EQ(toStreamFormat(directSound.header, format), kStreamUnsuccessful);
}

}  // namespace
}  // namespace qvapo::test
