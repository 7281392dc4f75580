#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "Module/WaveFile/WaveHeader.h"
#include "Platform/Folders.h"

// Reads and writes RIFF/WAVE files as one float buffer per channel: PCM of 1 to 4 bytes a sample or
// 32-bit float, with 1 to 16 channels. Reading and writing samples allocates nothing.

namespace qvapo {

enum class WaveError {
    None,
    Open,
    Write,
    Read,
    Close,
    InvalidParameter,
    OutOfMemory,
    NotFound,
    WrongType,
    Overflow,
    Unreported,  ///< a failure that has no text
};

const char* WaveFileErrorText(WaveError error);

/// Writes the error to standard error, if it has a text.
void WaveFilePrintError(WaveError error);

struct WaveFile {
    WaveFormat format;
    File file;  ///< null while closed
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;         ///< bytes of samples; while writing, those so far
    int64_t dataSizePosition = 0;  ///< where in the file that number stands
    uint64_t position = 0;         ///< bytes of samples read

    uint32_t frameCount() const { return dataSize / format.bytesPerFrame(); }
};

/// If the header is refused, the file stays open until it is closed.
WaveError WaveFileOpenRead(const std::filesystem::path& path, WaveFile& wave);
WaveError WaveFileReadHeader(WaveFile& wave);

/// Reads `frames` frames, or as many as are left, and tells how many in `frames`. The rest of each
/// buffer is zeroed. Read error at the end of the data, and if the file is shorter than its header says.
WaveError WaveFileRead(WaveFile& wave, std::span<float* const> buffers, uint32_t& frames);

/// The same for a file whose samples enter a chain: a float file can hold anything, so its samples are read
/// as `dsp_bounded_sample` makes them.
WaveError WaveFileReadBounded(WaveFile& wave, std::span<float* const> buffers, uint32_t& frames);

bool WaveFileAtEnd(const WaveFile& wave);
WaveError WaveFileSeekFrame(WaveFile& wave, uint32_t frame);

/// InvalidParameter unless the file has this format.
WaveError WaveFileCheckFormat(const WaveFile& wave, uint32_t sampleRate, uint32_t channels, uint32_t bits,
                              uint32_t sampleFormat);

/// Ends reading, or abandons writing.
WaveError WaveFileClose(WaveFile& wave);

/// Takes the extensible form for more than 16 bits, more than 2 channels, or 2 channels with a mask.
WaveError WaveFileOpenWrite(const std::filesystem::path& path, WaveFile& wave, uint32_t sampleRate,
                            uint32_t channels, uint32_t bits, uint32_t sampleFormat, uint32_t channelMask);
WaveError WaveFileWriteHeader(WaveFile& wave);

/// PCM is truncated towards zero and limited to its range. Write error if the file would pass 4 GiB.
WaveError WaveFileWrite(WaveFile& wave, std::span<const float* const> buffers, uint32_t frames);

/// Puts the sizes into the header and closes the file.
WaveError WaveFileFinishWrite(WaveFile& wave);

}  // namespace qvapo
