#include "Container/Formats/StreamFormats.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Platform/Apo/MediaType.h"

namespace qvapo {
namespace {

/// More channels need a mask, which only an extensible format has.
constexpr uint32_t kMaxPlainChannels = 2;

/// A DirectSound buffer description has two words of flags before its wave format.
constexpr size_t kDirectSoundFlagBytes = 2 * sizeof(ULONG);

uint32_t sampleTypeOf(const WAVEFORMATEX& wave) {
    if (isFloat32(wave))
        return kSampleTypeFloat;
    const uint32_t bytes = wave.wBitsPerSample / 8;
    const bool integer = subtypeOf(wave) == KSDATAFORMAT_SUBTYPE_PCM && wave.wBitsPerSample % 8 == 0;
    return integer && bytes <= kSampleTypeInt32 ? bytes : kSampleTypeUnknown;
}

uint32_t lowestSpeakers(uint32_t mask, uint32_t channels) {
    while (static_cast<uint32_t>(std::popcount(mask)) > channels)
        mask -= std::bit_floor(mask);
    return mask;
}

const GUID& subtypeFor(const StreamFormat& format) {
    return format.sampleType == kSampleTypeFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
}

template <class Wave>
StreamStatus withHeader(const StreamFormat& format, KsWaveFormat<Wave>& data) {
    if (const StreamStatus status = fromStreamFormat(format, data.wave); status != kStreamOk)
        return status;
    data.header = {};
    data.header.FormatSize = sizeof data.header + sizeof data.wave;
    data.header.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    data.header.SubFormat = subtypeFor(format);
    data.header.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    return kStreamOk;
}

}  // namespace

StreamStatus toStreamFormat(const KSDATAFORMAT& header, StreamFormat& format) {
    const bool directSound = header.Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
    const size_t offset = sizeof header + (directSound ? kDirectSoundFlagBytes : 0);
    if (header.MajorFormat != KSDATAFORMAT_TYPE_AUDIO ||
        (!directSound && header.Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) ||
        header.FormatSize < offset + sizeof(WAVEFORMATEX))
        return kStreamUnsuccessful;

    // A copy, so that an extension which the wave format only claims to have reads as zeros.
    WAVEFORMATEXTENSIBLE wave{};
    std::memcpy(&wave, reinterpret_cast<const BYTE*>(&header) + offset,
                std::min<size_t>(sizeof wave, header.FormatSize - offset));
    return toStreamFormat(wave.Format, format);
}

StreamStatus toStreamFormat(const WAVEFORMATEX& wave, StreamFormat& format) {
    const bool extensible = asExtensible(wave) != nullptr;
    format = {
        .sampleRate = wave.nSamplesPerSec,
        .sampleType = sampleTypeOf(wave),
        .channels = wave.nChannels,
        .channelMask = extensible ? lowestSpeakers(channelMaskOf(wave), wave.nChannels) : kNoChannelMask};
    const bool valid =
        format.sampleType != kSampleTypeUnknown && (extensible || format.channels <= kMaxPlainChannels);
    return valid ? kStreamOk : kStreamInvalidParameter;
}

StreamStatus fromStreamFormat(const StreamFormat& format, WAVEFORMATEX& wave) {
    WAVEFORMATEXTENSIBLE extensible;
    if (format.channels > kMaxPlainChannels || fromStreamFormat(format, extensible) != kStreamOk)
        return kStreamUnsuccessful;
    wave = toPlainFormat(extensible);
    return kStreamOk;
}

StreamStatus fromStreamFormat(const StreamFormat& format, WAVEFORMATEXTENSIBLE& wave) {
    if (format.sampleType == kSampleTypeUnknown || format.sampleType > kSampleTypeFloat)
        return kStreamUnsuccessful;
    const uint32_t bytes = format.sampleType == kSampleTypeFloat ? sizeof(float) : format.sampleType;
    wave = makeExtensibleFormat(subtypeFor(format), format.sampleRate, static_cast<WORD>(format.channels),
                                static_cast<WORD>(bytes * 8), format.channelMask);
    return kStreamOk;
}

StreamStatus fromStreamFormat(const StreamFormat& format, KsWaveFormat<WAVEFORMATEX>& data) {
    return withHeader(format, data);
}

StreamStatus fromStreamFormat(const StreamFormat& format, KsWaveFormat<WAVEFORMATEXTENSIBLE>& data) {
    return withHeader(format, data);
}

}  // namespace qvapo
