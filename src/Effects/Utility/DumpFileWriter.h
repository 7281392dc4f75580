#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Module/WaveFile/WaveHeader.h"
#include "Platform/Folders.h"

namespace qvapo {

/// Writes samples just as they lie in memory: as an extensible wave file, or with no header at all.
/// The first write that fails ends the dump. Writing samples allocates nothing.
class DumpFileWriter {
public:
    DumpFileWriter(File stream, uint32_t sampleRate, uint16_t bits, uint16_t channels, uint32_t mask,
                   bool headerless, uint16_t subFormat = kWaveFloat);
    ~DumpFileWriter() { Close(); }

    /// Whether a block for WriteInterleaved() holds frames, as it does at first, or channel after channel.
    void SetInterleaved(bool interleaved) { interleaved_ = interleaved; }

    /// Does nothing unless there is a buffer for each channel.
    void WritePlanar(std::span<const float* const> buffers, uint32_t frames);
    void WriteInterleaved(const void* block, uint32_t frames);

    /// Writes the header of an empty file, where the stream stands.
    void WriteHeader(uint16_t subFormat);

    /// Puts the sizes into the header and closes the file.
    void Close();

    uint32_t dataBytes() const { return dataBytes_; }

private:
    /// Interleaves the channels, whose samples begin at channelAt(channel).
    template <class ChannelAt>
    void writeFrames(uint32_t frames, ChannelAt channelAt);

    void writeData(const void* bytes, size_t size);
    void putHeader();

    File stream_;
    WaveFormat format_;
    bool headerless_;
    bool interleaved_ = true;
    bool stopped_ = false;
    uint32_t dataBytes_ = 0;
};

// Each gives null if it cannot create its file. Without a folder, the file goes to \DumpData on the first
// drive from C: on that takes it, with ".wav", ".ac3" or ".raw" added to its name.

std::unique_ptr<DumpFileWriter> OpenWaveDumpWriter(const std::string& name, uint32_t sampleRate,
                                                   uint16_t bits, uint16_t channels, uint32_t mask,
                                                   const std::optional<std::filesystem::path>& folder);
std::unique_ptr<DumpFileWriter> OpenRawDumpWriter(const std::string& name, uint32_t sampleRate, uint16_t bits,
                                                  uint16_t channels, uint32_t mask,
                                                  const std::optional<std::filesystem::path>& folder);
File FindRawDumpFile(const std::string& name);

}  // namespace qvapo
