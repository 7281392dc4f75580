/*
 * Converts between the sample bytes of a stream and one float buffer per channel. Reading walks
 * the chunks up to the samples, then decodes frames through a fixed piece on the stack, while
 * `position` counts the sample bytes passed. Writing puts out a header with a data size of 0,
 * appends encoded frames while both sizes grow in the WaveFile, and goes back to patch them into
 * the header, so a written file must end with WaveFileFinishWrite. All calls on one WaveFile share
 * its stream position and sizes, so they must not overlap.
 */
#include "Module/WaveFile/WaveFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

// With at most 4 bytes a sample this bounds a frame to 64 bytes, so a 4096-byte piece holds at
// least 64 whole frames.
constexpr uint32_t kMostChannels = 16;

/// Samples cross the stream in pieces of this size.
using Piece = std::array<uint8_t, 4096>;

// The width is rounded up to whole bytes, so 12-bit PCM counts as 2 bytes and passes. Both
// conversion loops rely on this check: it keeps the frame size between 1 and 64 bytes, so dividing
// a piece by it gives neither a division by zero nor an empty step.
bool isConvertible(const WaveFormat& format) {
    const uint32_t width = format.bytesPerSample();
    const bool known = format.sampleFormat == kWavePcm ? width >= 1 && width <= 4
                                                       : format.sampleFormat == kWaveFloat && width == 4;
    return known && format.channels >= 1 && format.channels <= kMostChannels;
}

/// PCM of any width is handled at the top of 32 bits. Only 8-bit PCM is unsigned.
float decodeSample(const uint8_t* bytes, const WaveFormat& format) {
    // The bytes go to the high end of the little-endian word, which scales every PCM width alike.
    // The 16-bit sample 0x4000 becomes 0x40000000, and times 2^-31 that is 0.5. For 8 bits,
    // flipping the top bit moves the midpoint to zero: 0x80 gives 0 and 0xC0 gives 0.5.
    const uint32_t width = format.bytesPerSample();
    std::array<uint8_t, 4> wide{};
    std::copy_n(bytes, width, wide.end() - width);
    const uint32_t bits = WaveReadLE32(wide);
    if (format.sampleFormat == kWaveFloat)
        return std::bit_cast<float>(bits);
    return static_cast<float>(static_cast<int32_t>(width == 1 ? bits ^ 0x80000000 : bits)) * 0x1p-31f;
}

void encodeSample(uint8_t* bytes, float sample, const WaveFormat& format) {
    const uint32_t width = format.bytesPerSample();
    auto bits = std::bit_cast<uint32_t>(sample);
    if (format.sampleFormat == kWavePcm) {
        // Computed in double because a float cannot hold the 32-bit limit 2147483647. At 16 bits
        // the full scale is 32768, so 0.5 becomes 16384 and 1.0 is limited to 32767.
        const double fullScale = 1u << (8 * width - 1);
        // The limit and the NaN test must come before the cast, since converting a NaN or an
        // out-of-range value to an integer is undefined.
        const double level =
            std::isnan(sample) ? 0 : std::clamp(sample * fullScale, -fullScale, fullScale - 1);
        // Adding 128 makes 8-bit samples unsigned again: 0.5 gives 64 + 128 = 192. Negative values
        // keep their two's complement bytes.
        bits = static_cast<int32_t>(level) + (width == 1 ? 128 : 0);
    }
    // The low `width` bytes are the whole sample, as the level was limited to that width.
    std::copy_n(WaveToLE32(bits).begin(), width, bytes);
}

/// Reads the fields of a header. After a failed read every field is 0, which every check refuses.
class FieldReader {
public:
    // Borrows the stream and does not close it.
    explicit FieldReader(std::FILE* file) : file_(file) {}

    bool failed() const { return failed_; }

    uint16_t u16() { return static_cast<uint16_t>(read(2)); }
    uint32_t u32() { return read(4); }

    /// Sizes and rates are signed: one of 2 GiB or more is not taken.
    int32_t i32() { return static_cast<int32_t>(read(4)); }

    /// Passes over the rest of a chunk of this size, and over the pad byte that follows an odd one.
    bool skipRest(int32_t chunkSize, int32_t consumed) {
        // With `consumed` at 0 the comparison also refuses a negative size. The sum is 64-bit
        // because the pad byte could overflow the largest 32-bit size. A chunk of 5 bytes with
        // none consumed moves on by 6.
        return chunkSize >= consumed &&
               seekFile(file_, int64_t{chunkSize} - consumed + chunkSize % 2, SEEK_CUR);
    }

private:
    uint32_t read(size_t width) {
        std::array<uint8_t, 4> bytes{};
        // A failure sticks: later calls do not touch the stream. A field cut short counts as
        // failed, since it is read as a single item.
        failed_ = failed_ || std::fread(bytes.data(), width, 1, file_) != 1;
        return failed_ ? 0 : WaveReadLE32(bytes);
    }

    std::FILE* file_;
    bool failed_ = false;
};

// Packs the first letter into the lowest byte, the order in which u32() reads it from the file, so
// "RIFF" is 0x46464952.
consteval uint32_t chunkId(std::string_view name) {
    return name[0] | name[1] << 8 | name[2] << 16 | name[3] << 24;
}

// Starts after the chunk's name and reads its size first. On success the stream stands at the next
// chunk. The fields must be read in file order, one statement each, as every read advances the
// stream.
std::optional<WaveFormat> readFormatChunk(FieldReader& fields) {
    const int32_t size = fields.i32();
    WaveFormat format;
    format.sampleFormat = format.formatTag = fields.u16();
    format.channels = fields.u16();
    const int32_t sampleRate = fields.i32();
    const int32_t bytesPerSecond = fields.i32();
    // As a signed 16-bit number, a block of 32768 bytes or more turns negative and is refused
    // below. Neither this nor the byte rate is stored; the frame size is derived from the width
    // and the channels.
    const auto blockAlign = static_cast<int16_t>(fields.u16());
    format.bitsPerSample = fields.u16();
    format.sampleRate = sampleRate;
    if (format.channels == 0 || sampleRate < 1 || bytesPerSecond < 1 || blockAlign < 1 ||
        format.bitsPerSample == 0)
        return std::nullopt;

    int32_t consumed = kWavePlainFormatBytes;
    if (format.formatTag == kWaveExtensible) {
        // The operands run from left to right, so the extension's size is read before its count of
        // valid bits. Samples with fewer valid bits than their container are refused.
        if (fields.u16() != kWaveExtensionBytes || fields.u16() != format.bitsPerSample)
            return std::nullopt;
        format.channelMask = fields.u32();
        // The first two bytes of the sub-format GUID carry the sample format. With them 26 bytes
        // are consumed, and in the usual 40-byte chunk skipRest passes over the GUID's other 14.
        format.sampleFormat = fields.u16();
        consumed += 10;
    }
    const bool known = format.sampleFormat == kWavePcm || format.sampleFormat == kWaveFloat;
    return known && fields.skipRest(size, consumed) ? std::optional(format) : std::nullopt;
}

// Clears the frames from `from` up to but not including `to`. There must be at least as many
// buffers as channels.
void zeroFrames(const WaveFile& wave, std::span<float* const> buffers, uint32_t from, uint32_t to) {
    for (float* samples : buffers.first(wave.format.channels))
        std::fill(samples + from, samples + to, 0.0f);
}

bool writeSizeAt(std::FILE* file, int64_t position, uint32_t size) {
    return seekFile(file, position) && std::fwrite(WaveToLE32(size).data(), 4, 1, file) == 1;
}

}  // namespace

// Never returns null, so a caller may look at the first character without a check.
const char* WaveFileErrorText(WaveError error) {
    switch (error) {
        case WaveError::None:
        case WaveError::Unreported: return "";
        case WaveError::Open: return "File open error";
        case WaveError::Write: return "File write error";
        case WaveError::Read: return "File read error";
        case WaveError::Close: return "File close error";
        case WaveError::InvalidParameter: return "Invalid parameter";
        case WaveError::OutOfMemory: return "Out of memory";
        case WaveError::NotFound: return "File not found";
        case WaveError::WrongType: return "Wrong type";
        case WaveError::Overflow: return "Overflow occurred";
    }
    // Reached only by a value that is not one of the enumerators.
    return "Unknown error type";
}

void WaveFilePrintError(WaveError error) {
    if (const char* text = WaveFileErrorText(error); *text != '\0')
        std::fprintf(stderr, "Error: %s!\n", text);
}

WaveError WaveFileOpenRead(const std::filesystem::path& path, WaveFile& wave) {
    // Assigning a whole new WaveFile also resets the sizes and the position left by an earlier
    // file.
    wave = {.file = openFile(path, "rb")};
    return wave.file ? WaveFileReadHeader(wave) : WaveError::Open;
}

// Expects the stream at the start of the file and leaves it at the first sample. The fields of
// `wave` are set only once all checks have passed.
WaveError WaveFileReadHeader(WaveFile& wave) {
    FieldReader fields(wave.file.get());
    if (fields.u32() != chunkId("RIFF"))
        return WaveError::WrongType;
    const int32_t riffSize = fields.i32();
    if (riffSize < 0 || fields.u32() != chunkId("WAVE"))
        return WaveError::WrongType;

    std::optional<WaveFormat> format;
    // Chunks other than the format are skipped whatever their name. The format must come before
    // the data, because the search stops there.
    for (uint32_t id = fields.u32(); id != chunkId("data"); id = fields.u32()) {
        const bool passed = id == chunkId("fmt ") ? (format = readFormatChunk(fields)).has_value()
                                                  : fields.skipRest(fields.i32(), 0);
        // At the end of the file the name and the size both read as 0, and skipping 0 bytes
        // succeeds, so failed() is what ends the loop.
        if (!passed || fields.failed())
            return WaveError::Read;
    }

    // Taken before the size is read, so it marks the size field itself; the samples begin 4 bytes
    // later.
    const int64_t dataSizePosition = tellFile(wave.file.get());
    const int32_t dataSize = fields.i32();
    // Also refuses an empty data chunk and a size that could not be read, which comes back as 0.
    if (!format || dataSizePosition < 1 || dataSize < 1)
        return WaveError::Read;
    wave.format = *format;
    wave.riffSize = riffSize;
    wave.dataSize = dataSize;
    wave.dataSizePosition = dataSizePosition;
    wave.position = 0;
    return WaveError::None;
}

WaveError WaveFileRead(WaveFile& wave, std::span<float* const> buffers, uint32_t& frames) {
    const WaveFormat& format = wave.format;
    if (buffers.size() < format.channels)
        return WaveError::InvalidParameter;

    const uint32_t requested = frames;
    const uint32_t frameBytes = format.bytesPerFrame();
    // The end test comes first, so the subtraction cannot wrap. Division drops an incomplete last
    // frame: with 10 bytes left and 4 a frame, 2 frames are read, and the next call finds none.
    frames =
        WaveFileAtEnd(wave) ? 0 : std::min<uint64_t>(requested, (wave.dataSize - wave.position) / frameBytes);
    // Done before the checks below, so at the end of the data the caller gets silence along with
    // the error.
    zeroFrames(wave, buffers, frames, requested);
    if (frames == 0 || !wave.file)
        return WaveError::Read;
    if (!isConvertible(format))
        return WaveError::InvalidParameter;

    // Moves on by the full count before reading. If the file proves shorter, position and `frames`
    // stay at what the header promised.
    wave.position += uint64_t{frames} * frameBytes;
    Piece piece;
    for (uint32_t done = 0; done < frames;) {
        const size_t wanted = std::min<size_t>(frames - done, piece.size() / frameBytes);
        // Counts whole frames, so the bytes of a frame cut off by the end of the file are not
        // decoded.
        const size_t got = std::fread(piece.data(), frameBytes, wanted, wave.file.get());
        const uint8_t* next = piece.data();
        for (size_t i = 0; i < got; ++i, ++done) {
            for (size_t c = 0; c < format.channels; ++c, next += format.bytesPerSample())
                buffers[c][done] = decodeSample(next, format);
        }
        if (got < wanted) {
            zeroFrames(wave, buffers, done, frames);
            return WaveError::Read;
        }
    }
    return WaveError::None;
}

WaveError WaveFileReadBounded(WaveFile& wave, std::span<float* const> buffers, uint32_t& frames) {
    // The status is passed on after the samples have been bounded, so the frames before a short
    // read are covered too.
    const WaveError status = WaveFileRead(wave, buffers, frames);
    // PCM needs no bounding, as decodeSample keeps it within -1 to 1.
    if (wave.format.sampleFormat == kWaveFloat) {
        // WaveFileRead may have refused too few buffers; the smaller count keeps first() within
        // the span.
        for (float* samples : buffers.first(std::min<size_t>(buffers.size(), wave.format.channels)))
            dsp_copy_bounded(samples, samples, frames);
    }
    return status;
}

// Not a test for equality, because WaveFileSeekFrame can put the position beyond the data.
bool WaveFileAtEnd(const WaveFile& wave) { return wave.position >= wave.dataSize; }

WaveError WaveFileSeekFrame(WaveFile& wave, uint32_t frame) {
    wave.position = uint64_t{frame} * wave.format.bytesPerFrame();
    // Only the file offset is limited to the data. With the size field at 40 and 4 bytes a frame,
    // frame 100 lies at 40 + 4 + 400 = 444.
    const int64_t offset = wave.dataSizePosition + 4 + std::min<int64_t>(wave.position, wave.dataSize);
    return wave.file && seekFile(wave.file.get(), offset) ? WaveError::None : WaveError::Read;
}

WaveError WaveFileCheckFormat(const WaveFile& wave, uint32_t sampleRate, uint32_t channels, uint32_t bits,
                              uint32_t sampleFormat) {
    // Compares the sample format rather than the tag, so an extensible PCM file matches plain PCM.
    // The channel mask is not compared.
    const WaveFormat& format = wave.format;
    const bool same = format.sampleRate == sampleRate && format.channels == channels &&
                      format.bitsPerSample == bits && format.sampleFormat == sampleFormat;
    return same ? WaveError::None : WaveError::InvalidParameter;
}

WaveError WaveFileClose(WaveFile& wave) {
    // The handle is released before fclose, so its owner cannot close it again, even if fclose
    // fails. Closing a closed file returns None.
    return !wave.file || std::fclose(wave.file.release()) == 0 ? WaveError::None : WaveError::Close;
}

WaveError WaveFileOpenWrite(const std::filesystem::path& path, WaveFile& wave, uint32_t sampleRate,
                            uint32_t channels, uint32_t bits, uint32_t sampleFormat, uint32_t channelMask) {
    wave = {};
    const bool wholeBytes = bits >= 8 && bits <= 32 && bits % 8 == 0;
    // A mask must name one speaker per channel in its low 16 bits: 0x3F has six bits set and fits
    // 6 channels.
    const bool maskFits =
        channelMask == 0 || std::popcount(channelMask & 0xFFFF) == static_cast<int>(channels);
    if (channels < 1 || channels > kMostChannels || !wholeBytes || !maskFits ||
        (sampleFormat != kWavePcm && sampleFormat != kWaveFloat))
        return WaveError::InvalidParameter;

    const bool extensible = bits > 16 || channels > 2 || (channels == 2 && channelMask != 0);
    wave.format = {.formatTag = extensible ? kWaveExtensible : static_cast<uint16_t>(sampleFormat),
                   .sampleFormat = static_cast<uint16_t>(sampleFormat),
                   .channels = static_cast<uint16_t>(channels),
                   .bitsPerSample = static_cast<uint16_t>(bits),
                   .sampleRate = sampleRate,
                   .channelMask = channelMask};
    // Plain: 4 for "WAVE", 24 for the format chunk and 8 for the data chunk's opening make 36.
    // Extensible: the format chunk takes 48 and a fact chunk adds 12, which makes 72.
    wave.riffSize = extensible ? 72 : 36;  // the header, less the RIFF chunk's own name and size
    // Opening for writing empties an existing file, so the parameters are checked first.
    wave.file = openFile(path, "wb");
    if (!wave.file)
        return WaveError::Open;
    const WaveError error = WaveFileWriteHeader(wave);
    if (error != WaveError::None)
        wave.file.reset();
    return error;
}

WaveError WaveFileWriteHeader(WaveFile& wave) {
    WaveHeader header(wave.riffSize, wave.format);
    if (wave.format.formatTag == kWaveExtensible)
        header.addFactChunk();
    header.addDataChunk(wave.dataSize);

    const std::span<const uint8_t> bytes = header.bytes();
    // The data size is the header's last field: at 40 in the plain form and 76 in the extensible
    // one.
    wave.dataSizePosition = static_cast<int64_t>(bytes.size()) - 4;
    return std::fwrite(bytes.data(), bytes.size(), 1, wave.file.get()) == 1 ? WaveError::None
                                                                            : WaveError::Write;
}

WaveError WaveFileWrite(WaveFile& wave, std::span<const float* const> buffers, uint32_t frames) {
    const WaveFormat& format = wave.format;
    if (!isConvertible(format) || buffers.size() < format.channels)
        return WaveError::InvalidParameter;
    // Widened before multiplying, as 2^30 frames of 4 bytes would wrap to 0 in 32 bits.
    const uint64_t bytes = uint64_t{frames} * format.bytesPerFrame();
    // The RIFF size exceeds the data size, so this one test covers both. It runs before any
    // output, so a refused call changes nothing.
    if (!wave.file || wave.riffSize + bytes > std::numeric_limits<uint32_t>::max())
        return WaveError::Write;

    Piece piece;
    for (uint32_t done = 0; done < frames;) {
        const size_t count = std::min<size_t>(frames - done, piece.size() / format.bytesPerFrame());
        uint8_t* next = piece.data();
        for (size_t i = 0; i < count; ++i, ++done) {
            for (size_t c = 0; c < format.channels; ++c, next += format.bytesPerSample())
                encodeSample(next, buffers[c][done], format);
        }
        std::fwrite(piece.data(), format.bytesPerFrame(), count, wave.file.get());
    }
    wave.riffSize += bytes;
    wave.dataSize += bytes;
    // The stream's error flag stays set, so this catches a failure in any of the pieces above.
    return std::ferror(wave.file.get()) ? WaveError::Write : WaveError::None;
}

WaveError WaveFileFinishWrite(WaveFile& wave) {
    // Patching moves the stream into the header, so no samples may be written afterwards.
    const bool patched = wave.file &&
                         writeSizeAt(wave.file.get(), WaveHeader::kRiffSizePosition, wave.riffSize) &&
                         writeSizeAt(wave.file.get(), wave.dataSizePosition, wave.dataSize);
    // Closing comes first in the condition, so the file is closed even when patching failed.
    return WaveFileClose(wave) == WaveError::None && patched ? WaveError::None : WaveError::Close;
}

}  // namespace qvapo
