#pragma once

// Conversions between the streaming classes' StreamFormat and the wave formats of kernel streaming.

#include "DSP/Primitives/Streaming.h"
#include "Platform/Audio.h"

namespace qvapo {

inline constexpr auto kStreamInvalidParameter = static_cast<StreamStatus>(0xC000000D);

/// The sample types beside kSampleTypeFloat. An integer type's number is its width in bytes.
inline constexpr uint32_t kSampleTypeUnknown = 0;
inline constexpr uint32_t kSampleTypeInt8 = 1;
inline constexpr uint32_t kSampleTypeInt16 = 2;
inline constexpr uint32_t kSampleTypeInt24 = 3;
inline constexpr uint32_t kSampleTypeInt32 = 4;

/// The mask of a format that came without one.
inline constexpr uint32_t kNoChannelMask = 0x80000000;

/// A kernel-streaming header with its wave format. Its FormatSize leaves out the padding at the end.
template <class Wave>
struct KsWaveFormat {
    KSDATAFORMAT header;
    Wave wave;
};

/// The header is followed by the rest of its FormatSize bytes, the wave format by its cbSize bytes.
StreamStatus toStreamFormat(const KSDATAFORMAT& header, StreamFormat& format);
StreamStatus toStreamFormat(const WAVEFORMATEX& wave, StreamFormat& format);

/// These fail for an unknown sample type, and the plain forms for more than two channels.
StreamStatus fromStreamFormat(const StreamFormat& format, WAVEFORMATEX& wave);
StreamStatus fromStreamFormat(const StreamFormat& format, WAVEFORMATEXTENSIBLE& wave);
StreamStatus fromStreamFormat(const StreamFormat& format, KsWaveFormat<WAVEFORMATEX>& data);
StreamStatus fromStreamFormat(const StreamFormat& format, KsWaveFormat<WAVEFORMATEXTENSIBLE>& data);

}  // namespace qvapo
