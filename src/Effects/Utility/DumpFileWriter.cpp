#include "Effects/Utility/DumpFileWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace qvapo {
namespace {

constexpr uint32_t kHeaderBytes = 68;
constexpr uint32_t kEmptyRiffSize = kHeaderBytes - 8;
constexpr uint32_t kMostDataBytes = std::numeric_limits<uint32_t>::max() - kEmptyRiffSize;

constexpr const char* kOpenMode = "wb+";

File createOnFirstDrive(const std::string& name) {
    for (char drive = 'C'; drive <= 'Z'; ++drive) {
        const std::filesystem::path folder = drive + std::string(":\\DumpData");
        if (File file = openFile(folder / name, kOpenMode))
            return file;
    }
    return nullptr;
}

std::unique_ptr<DumpFileWriter> openWriter(bool headerless, const std::string& name, uint32_t sampleRate,
                                           uint16_t bits, uint16_t channels, uint32_t mask,
                                           const std::optional<std::filesystem::path>& folder) {
    File file = folder ? openFile(*folder / name, kOpenMode)
                       : createOnFirstDrive(name + (headerless ? ".ac3" : ".wav"));
    if (!file)
        return nullptr;
    return std::make_unique<DumpFileWriter>(std::move(file), sampleRate, bits, channels, mask, headerless);
}

}  // namespace

DumpFileWriter::DumpFileWriter(File stream, uint32_t sampleRate, uint16_t bits, uint16_t channels,
                               uint32_t mask, bool headerless, uint16_t subFormat)
    : stream_(std::move(stream)),
      format_{.formatTag = kWaveExtensible,
              .channels = channels,
              .bitsPerSample = bits,
              .sampleRate = sampleRate,
              .channelMask = mask},
      headerless_(headerless) {
    if (!headerless_)
        WriteHeader(subFormat);
}

void DumpFileWriter::WriteHeader(uint16_t subFormat) {
    format_.sampleFormat = subFormat;
    dataBytes_ = 0;
    if (stream_)
        putHeader();
}

void DumpFileWriter::putHeader() {
    WaveHeader header(kEmptyRiffSize + dataBytes_, format_);
    header.addDataChunk(dataBytes_);
    if (std::fwrite(header.bytes().data(), header.bytes().size(), 1, stream_.get()) != 1)
        stopped_ = true;
}

void DumpFileWriter::writeData(const void* bytes, size_t size) {
    stopped_ = stopped_ || size > kMostDataBytes - dataBytes_;
    if (stopped_)
        return;
    const size_t written = std::fwrite(bytes, 1, size, stream_.get());
    dataBytes_ += written;
    stopped_ = written < size;
}

template <class ChannelAt>
void DumpFileWriter::writeFrames(uint32_t frames, ChannelAt channelAt) {
    const size_t width = format_.bytesPerSample();
    std::array<std::byte, 4096> piece;
    size_t filled = 0;
    for (size_t frame = 0; frame < frames && !stopped_; ++frame) {
        for (size_t c = 0; c < format_.channels; ++c, filled += width) {
            if (filled + width > piece.size())
                writeData(piece.data(), std::exchange(filled, 0));
            std::memcpy(&piece[filled], channelAt(c) + frame * width, width);
        }
    }
    writeData(piece.data(), filled);
}

void DumpFileWriter::WritePlanar(std::span<const float* const> buffers, uint32_t frames) {
    if (buffers.size() == format_.channels)
        writeFrames(frames, [&](size_t c) { return reinterpret_cast<const std::byte*>(buffers[c]); });
}

void DumpFileWriter::WriteInterleaved(const void* block, uint32_t frames) {
    const size_t channelBytes = size_t{frames} * format_.bytesPerSample();
    if (interleaved_)
        writeData(block, format_.channels * channelBytes);
    else
        writeFrames(frames,
                    [&](size_t c) { return static_cast<const std::byte*>(block) + c * channelBytes; });
}

void DumpFileWriter::Close() {
    if (stream_ && !headerless_) {
        // On a full disk, some of what the stream has accepted never reaches the file.
        std::fflush(stream_.get());
        if (seekFile(stream_.get(), 0, SEEK_END))
            dataBytes_ = std::clamp<int64_t>(tellFile(stream_.get()) - kHeaderBytes, 0, dataBytes_);
        if (seekFile(stream_.get(), 0))
            putHeader();
    }
    stream_.reset();
    stopped_ = true;
}

std::unique_ptr<DumpFileWriter> OpenWaveDumpWriter(const std::string& name, uint32_t sampleRate,
                                                   uint16_t bits, uint16_t channels, uint32_t mask,
                                                   const std::optional<std::filesystem::path>& folder) {
    return openWriter(false, name, sampleRate, bits, channels, mask, folder);
}

std::unique_ptr<DumpFileWriter> OpenRawDumpWriter(const std::string& name, uint32_t sampleRate, uint16_t bits,
                                                  uint16_t channels, uint32_t mask,
                                                  const std::optional<std::filesystem::path>& folder) {
    return openWriter(true, name, sampleRate, bits, channels, mask, folder);
}

File FindRawDumpFile(const std::string& name) { return createOnFirstDrive(name + ".raw"); }

}  // namespace qvapo
