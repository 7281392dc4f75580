/*
 * Writes small wave files, compares their bytes with known layouts, and reads them back whole,
 * altered or cut short. The fixture's write() and read() share one path in a temporary folder, so
 * each call replaces the file of the one before. Writing goes through open, write and finish, in
 * that order, before the bytes are taken. Reading returns the error of the open, or else that of
 * the read.
 */
#include "Module/WaveFile/WaveFile.h"

#include <gmock/gmock.h>

#include <cmath>

#include "Support/Meters.h"
#include "Support/TempFolder.h"
#include "Support/WaveFiles.h"

namespace qvapo::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

class WaveFiles : public testing::Test {
protected:
    /// Writes the audio at 48 kHz and returns the file's bytes.
    std::string write(Audio audio, uint32_t bits, uint32_t sampleFormat = kWavePcm, uint32_t mask = 0) {
        WaveFile wave;
        EXPECT_EQ(WaveFileOpenWrite(path, wave, 48000, audio.size(), bits, sampleFormat, mask),
                  WaveError::None);
        EXPECT_EQ(WaveFileWrite(wave, pointersTo(audio), audio[0].size()), WaveError::None);
        EXPECT_EQ(WaveFileFinishWrite(wave), WaveError::None);
        return folder.read("test.wav");
    }

    /// Opens a file of these bytes and reads `audio` from it.
    WaveError read(const std::string& bytes, Audio& audio) {
        WaveFile wave;
        uint32_t frames = audio[0].size();
        const WaveError error = WaveFileOpenRead(folder.write("test.wav", bytes), wave);
        return error != WaveError::None ? error : WaveFileRead(wave, pointersTo(audio), frames);
    }

    TempFolder folder;
    std::filesystem::path path = folder / "test.wav";
};

TEST_F(WaveFiles, HeadersHaveThePlainOrTheExtensibleForm) {
    struct Case {
        size_t channels, frames;
        uint32_t bits, mask, fileBytes, riffSize, dataSize;
    };
    // Plain headers take 44 bytes, extensible ones 80, and riffSize leaves out the first 8: 6
    // channels of 1000 frames at 3 bytes are 18000, plus 80 is 18080, less 8 is 18072. A mask of
    // 0x3 makes 16-bit stereo extensible, while 0x4 on mono stays plain.
    for (const Case& c : {Case{6, 1000, 24, 0x3F, 18080, 18072, 18000},
                          {2, 480, 16, 0, 1964, 1956, 1920},
                          {2, 1, 16, 0x3, 84, 76, 4},
                          {1, 1, 16, 0x4, 46, 38, 2}}) {
        EXPECT_EQ(write(noiseAudio(c.channels, c.frames), c.bits, kWavePcm, c.mask).size(), c.fileBytes);
        WaveFile wave;
        ASSERT_EQ(WaveFileOpenRead(path, wave), WaveError::None);
        EXPECT_EQ(wave.riffSize, c.riffSize);
        EXPECT_EQ(wave.dataSize, c.dataSize);
        EXPECT_EQ(WaveFileCheckFormat(wave, 48000, c.channels, c.bits, kWavePcm), WaveError::None);
    }

    // The s suffix keeps the zero bytes, which would end a plain C string.
    const std::string floatSubFormat = "\x03\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71"s;
    // The subformat GUID starts at byte 12 + 8 + 24 = 44, and the fact chunk follows it.
    EXPECT_EQ(write({{0}}, 32, kWaveFloat).substr(44, 28), floatSubFormat + "fact\x04\0\0\0\0\0\0\0"s);

    WaveFile wave;
    // 0x7 names three speakers for two channels.
    EXPECT_EQ(WaveFileOpenWrite(path, wave, 48000, 2, 16, kWavePcm, 0x7), WaveError::InvalidParameter);
    EXPECT_EQ(WaveFileOpenWrite(path, wave, 48000, 17, 16, kWavePcm, 0), WaveError::InvalidParameter);
    EXPECT_EQ(WaveFileOpenWrite(folder / "no/file", wave, 48000, 2, 16, kWavePcm, 0), WaveError::Open);
    EXPECT_EQ(WaveFileFinishWrite(wave), WaveError::Close);
}

TEST_F(WaveFiles, AnotherReaderTakesThePlainForm) {
    write({{0.5f, -1.0f}, {1.0f, 0.0f}}, 16);
    const std::string check =
        "python3 -c \"import struct, sys, wave; w = wave.open(sys.argv[1]);"
        "assert w.getparams()[:4] == (2, 2, 48000, 2);"
        "assert struct.unpack('<4h', w.readframes(2)) == (16384, 32767, -32768, 0)\" ";
    // A failed assert makes Python exit with a non-zero code. In the expected samples 1.0 scales
    // to 32768 and is limited to 32767, and each frame holds left, then right.
    EXPECT_EQ(std::system((check + path.string()).c_str()), 0);
}

TEST_F(WaveFiles, RoundTripIsWithinOneStep) {
    const Audio audio = noiseAudio(3, 2000);
    for (auto [bits, sampleFormat] :
         {std::pair{8, kWavePcm}, {16, kWavePcm}, {24, kWavePcm}, {32, kWavePcm}, {32, kWaveFloat}}) {
        Audio back = noiseAudio(3, 2000, 1.0, 2);
        ASSERT_EQ(read(write(audio, bits, sampleFormat), back), WaveError::None);
        // One step is 2^(1 - bits), so 1/128 for 8 bits; float has to come back exactly.
        EXPECT_LE(maxDifference(interleave(back), interleave(audio)),
                  sampleFormat == kWaveFloat ? 0 : std::ldexp(1.0, 1 - bits))
            << bits << " bits";
    }
}

TEST_F(WaveFiles, PcmIsTruncatedAndLimited) {
    const Audio audio{{-1.0f, 0.0f, 2.0f, -1.9f / 128, NAN, -INFINITY}};
    // Silence is 0x80 in 8 bits. -1.9 steps are cut towards zero to -1 and give 0x7F, 2.0 stops at
    // 0xFF, and NaN becomes silence.
    EXPECT_EQ(write(audio, 8).substr(44), "\x00\x80\xFF\x7F\x80\x00"s);
    EXPECT_EQ(write({{1.0f, -1.0f}}, 32).substr(80), "\xFF\xFF\xFF\x7F\0\0\0\x80"s);
}

TEST_F(WaveFiles, ReadingStopsAtTheEndOfTheData) {
    write({{0.25f, 0.5f}}, 16);
    WaveFile wave;
    ASSERT_EQ(WaveFileOpenRead(path, wave), WaveError::None);
    Audio audio{{9, 9, 9}};
    const auto readThree = [&](WaveError expected) {
        uint32_t frames = 3;
        EXPECT_EQ(WaveFileRead(wave, pointersTo(audio), frames), expected);
        return frames;
    };
    EXPECT_EQ(readThree(WaveError::None), 2u);
    EXPECT_THAT(audio[0], ElementsAre(0.25f, 0.5f, 0));
    EXPECT_TRUE(WaveFileAtEnd(wave));
    EXPECT_EQ(readThree(WaveError::Read), 0u);

    WaveFileSeekFrame(wave, 1);
    EXPECT_EQ(readThree(WaveError::None), 1u);
    EXPECT_THAT(audio[0], ElementsAre(0.5f, 0, 0));
    // At 2 bytes per frame this offset is 2^32, which would wrap to 0 in 32 bits and read from the
    // start again.
    WaveFileSeekFrame(wave, 0x80000000);
    EXPECT_EQ(readThree(WaveError::Read), 0u);
}

TEST_F(WaveFiles, OddFilesAreReadOrRefused) {
    const std::string good = write({{0.25f, 0.5f}}, 16);
    const std::string riff = good.substr(0, 12), format = good.substr(12, 24), data = good.substr(36);
    const std::string extensible = write({{0.25f, 0.5f}}, 24);
    // In the plain file byte 20 is the format tag and byte 22 the channel count; in the extensible
    // one byte 38 holds the valid bits. The size 0xFFFFFFF8 is -8 when signed and would lead back
    // to the chunk's own header.
    const std::tuple<const char*, std::string, WaveError> cases[] = {
        {"odd LIST chunk", riff + format + "LIST\x03\0\0\0abc\0"s + data, WaveError::None},
        {"empty chunk", riff + "junk\0\0\0\0"s + format + data, WaveError::None},
        {"RIFX", "RIFX" + good.substr(4), WaveError::WrongType},
        {"data before fmt", riff + data + format, WaveError::Read},
        {"chunk that points back", riff + "junk\xF8\xFF\xFF\xFF"s + format + data, WaveError::Read},
        {"no channels", std::string(good).replace(22, 1, 1, 0), WaveError::Read},
        {"compressed", std::string(good).replace(20, 1, 1, 2), WaveError::Read},
        {"16-bit float", std::string(good).replace(20, 1, 1, 3), WaveError::InvalidParameter},
        {"20 valid bits", std::string(extensible).replace(38, 1, 1, 20), WaveError::Read},
    };
    for (const auto& [name, bytes, error] : cases) {
        Audio audio{{0, 0}};
        EXPECT_EQ(read(bytes, audio), error) << name;
        EXPECT_EQ(audio[0], error == WaveError::None ? Signal({0.25f, 0.5f}) : Signal(2)) << name;
    }

    for (size_t length = 0; length < extensible.size(); ++length) {
        Audio audio{{0, 0}};
        EXPECT_EQ(read(extensible.substr(0, length), audio),
                  length < 12 ? WaveError::WrongType : WaveError::Read);
        // 80 bytes of header and 3 for the first 24-bit frame make 83, so from there on that frame
        // is delivered although the read fails.
        EXPECT_THAT(audio[0], ElementsAre(length >= 83 ? 0.25f : 0, 0)) << "cut to " << length << " bytes";
    }
}

}  // namespace
}  // namespace qvapo::test
