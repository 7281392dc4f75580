#pragma once

// Media types: the objects in which the audio engine and an APO hand each other wave formats.

#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// The format as an extensible one; null if it is plain, or too short for what its tag claims.
const WAVEFORMATEXTENSIBLE* asExtensible(const WAVEFORMATEX& format);

/// The subtype of an extensible format, or the one that stands for a plain format's tag.
GUID subtypeOf(const WAVEFORMATEX& format);

/// 0 for a plain format.
DWORD channelMaskOf(const WAVEFORMATEX& format);

bool isFloat32(const WAVEFORMATEX& format);

/// AC-3 over S/PDIF.
bool isAc3(const WAVEFORMATEX& format);

/// An extensible format whose samples fill their containers.
WAVEFORMATEXTENSIBLE makeExtensibleFormat(const GUID& subtype, DWORD sampleRate, WORD channels,
                                          WORD bitsPerSample, DWORD channelMask);

/// The same samples under the tag that stands for the subtype. The channel mask is lost.
WAVEFORMATEX toPlainFormat(const WAVEFORMATEXTENSIBLE& format);

/// Copies the format, which takes `formatSize` bytes at most.
HRESULT CreateAudioMediaType(const WAVEFORMATEX* format, UINT32 formatSize, IAudioMediaType** type);

/// The media type is always extensible.
HRESULT CreateAudioMediaTypeFromUncompressedAudioFormat(const UNCOMPRESSEDAUDIOFORMAT* format,
                                                        IAudioMediaType** type);

}  // namespace qvapo
