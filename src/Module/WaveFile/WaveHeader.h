#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The bytes at the start of a RIFF/WAVE file. All numbers in them are little-endian.

namespace qvapo {

inline constexpr uint16_t kWavePcm = 1;
inline constexpr uint16_t kWaveFloat = 3;
inline constexpr uint16_t kWaveExtensible = 0xFFFE;

inline constexpr uint32_t kWavePlainFormatBytes = 16;
inline constexpr uint16_t kWaveExtensionBytes = 22;

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t sampleFormat = 0;  ///< kWavePcm or kWaveFloat: the tag, or the sub-format if it is extensible
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    uint32_t channelMask = 0;  ///< only the extensible form stores one

    uint32_t bytesPerSample() const { return (bitsPerSample + 7u) / 8; }
    uint32_t bytesPerFrame() const { return bytesPerSample() * channels; }
};

uint32_t WaveReadLE32(std::span<const uint8_t, 4> bytes);
std::array<uint8_t, 4> WaveToLE32(uint32_t value);

/// Puts a header together, chunk by chunk.
class WaveHeader {
public:
    /// Where the RIFF chunk's size stands.
    static constexpr int kRiffSizePosition = 4;

    /// The RIFF chunk's opening and the format chunk.
    WaveHeader(uint32_t riffSize, const WaveFormat& format);

    /// A fact chunk whose count of samples is 0.
    void addFactChunk();

    /// The data chunk's opening, which ends the header.
    void addDataChunk(uint32_t dataSize);

    std::span<const uint8_t> bytes() const { return std::span(bytes_).first(size_); }

private:
    void addText(std::string_view text);
    void add(uint32_t value, size_t width);

    std::array<uint8_t, 80> bytes_{};
    size_t size_ = 0;
};

}  // namespace qvapo
