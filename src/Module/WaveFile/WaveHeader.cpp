/*
 * Assembles a header by appending little-endian fields to a fixed array. The order of calls is the
 * order in the file: the constructor, then the fact chunk if wanted, then the data chunk.
 */
#include "Module/WaveFile/WaveHeader.h"

namespace qvapo {

// The top byte is widened first, because shifted by 24 it may not fit a signed int.
uint32_t WaveReadLE32(std::span<const uint8_t, 4> bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

std::array<uint8_t, 4> WaveToLE32(uint32_t value) {
    const auto byte = [&](int index) { return static_cast<uint8_t>(value >> 8 * index); };
    return {byte(0), byte(1), byte(2), byte(3)};
}

WaveHeader::WaveHeader(uint32_t riffSize, const WaveFormat& format) {
    const bool extensible = format.formatTag == kWaveExtensible;
    addText("RIFF");
    add(riffSize, 4);
    addText("WAVEfmt ");
    // 16 bytes, or 16 + 2 + 22 = 40 in the extensible form.
    add(kWavePlainFormatBytes + (extensible ? 2 + kWaveExtensionBytes : 0), 4);
    add(format.formatTag, 2);
    add(format.channels, 2);
    add(format.sampleRate, 4);
    add(format.sampleRate * format.bytesPerFrame(), 4);
    add(format.bytesPerFrame(), 2);
    add(format.bitsPerSample, 2);
    if (!extensible)
        return;

    add(kWaveExtensionBytes, 2);
    add(format.bitsPerSample, 2);  // all of them are valid
    add(format.channelMask, 4);
    // The sub-format {0000000X-0000-0010-8000-00AA00389B71}, where X is the sample format.
    for (const uint32_t word : {uint32_t{format.sampleFormat}, 0x00100000u, 0xAA000080u, 0x719B3800u})
        add(word, 4);
}

void WaveHeader::addFactChunk() {
    addText("fact");
    add(4, 4);
    add(0, 4);
}

void WaveHeader::addDataChunk(uint32_t dataSize) {
    addText("data");
    add(dataSize, 4);
}

void WaveHeader::addText(std::string_view text) {
    for (const char c : text)
        add(c, 1);
}

// Appends the low `width` bytes, at most 4. The longest header fills the array's 80 bytes exactly;
// at() throws beyond that.
void WaveHeader::add(uint32_t value, size_t width) {
    const std::array<uint8_t, 4> bytes = WaveToLE32(value);
    for (size_t i = 0; i < width; ++i)
        bytes_.at(size_++) = bytes[i];
}

}  // namespace qvapo
