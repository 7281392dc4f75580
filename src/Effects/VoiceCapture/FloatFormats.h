#pragma once

// Answers to the audio engine's format questions for an object that works in 32-bit float, in terms of
// the engine's uncompressed-format record. Not for the processing thread.

#include "Platform/Apo/MediaType.h"

namespace qvapo {

bool IsEqualSubtype(const GUID& a, const GUID& b);
bool IsFloatSubtype(const GUID& subtype);

/// A channel mask of 0, or one with the bit for all speakers, equals any other.
bool UncompressedFormatsEqual(const UNCOMPRESSEDAUDIOFORMAT& a, const UNCOMPRESSEDAUDIOFORMAT& b);
bool IsSameUncompressedFormat(const UNCOMPRESSEDAUDIOFORMAT& a, const UNCOMPRESSEDAUDIOFORMAT& b);

bool HasFrontPairOrNoMask(const UNCOMPRESSEDAUDIOFORMAT& format);

/// The channel count may change between formats of one rate and sample size that both have a front pair.
bool CanConvertChannelCount(const UNCOMPRESSEDAUDIOFORMAT& input, const UNCOMPRESSEDAUDIOFORMAT& output);

/// Clears the subtype and the channel mask only.
void ClearUncompressedFormat(UNCOMPRESSEDAUDIOFORMAT& format);

/// After a success, makes the format float and returns S_FALSE if it was not; otherwise `result`.
HRESULT ForceFloatSubtype(UNCOMPRESSEDAUDIOFORMAT& format, HRESULT result);

/// Judges the requested side of a pair: S_OK, S_FALSE if `*suggested` would do in its place, or
/// APOERR_FORMAT_NOT_SUPPORTED. The other side is looked at only with `sameRate`. Both results are
/// optional.
HRESULT NegotiateFloatFormat(bool requestIsInput, const UNCOMPRESSEDAUDIOFORMAT& input,
                             const UNCOMPRESSEDAUDIOFORMAT& output, bool sameRate,
                             UNCOMPRESSEDAUDIOFORMAT* suggested, bool* changesChannels);

/// Turns the result of a negotiation into the media type that the engine expects in `*supported`.
HRESULT CompleteFormatQuery(HRESULT result, IAudioMediaType** supported, IAudioMediaType* requestedType,
                            const UNCOMPRESSEDAUDIOFORMAT& requested,
                            const UNCOMPRESSEDAUDIOFORMAT& suggested);

}  // namespace qvapo
