#include "Effects/VoiceCapture/FloatFormats.h"

#include "DSP/Primitives/Speakers.h"

namespace qvapo {
namespace {

bool fitsAnyMask(DWORD mask) { return mask == 0 || (mask & kMaskAllSpeakers) != 0; }

DWORD bytesPerFrame(const UNCOMPRESSEDAUDIOFORMAT& format) {
    return format.dwSamplesPerFrame * format.dwBytesPerSampleContainer;
}

}  // namespace

bool IsEqualSubtype(const GUID& a, const GUID& b) { return a == b; }

bool IsFloatSubtype(const GUID& subtype) { return IsEqualSubtype(subtype, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT); }

bool UncompressedFormatsEqual(const UNCOMPRESSEDAUDIOFORMAT& a, const UNCOMPRESSEDAUDIOFORMAT& b) {
    return IsEqualSubtype(a.guidFormatType, b.guidFormatType) && a.dwSamplesPerFrame == b.dwSamplesPerFrame &&
           a.dwBytesPerSampleContainer == b.dwBytesPerSampleContainer &&
           a.dwValidBitsPerSample == b.dwValidBitsPerSample && a.fFramesPerSecond == b.fFramesPerSecond &&
           (a.dwChannelMask == b.dwChannelMask || fitsAnyMask(a.dwChannelMask) ||
            fitsAnyMask(b.dwChannelMask));
}

bool IsSameUncompressedFormat(const UNCOMPRESSEDAUDIOFORMAT& a, const UNCOMPRESSEDAUDIOFORMAT& b) {
    return &a == &b || UncompressedFormatsEqual(a, b);
}

bool HasFrontPairOrNoMask(const UNCOMPRESSEDAUDIOFORMAT& format) {
    return format.dwChannelMask == 0 || (format.dwChannelMask & kMaskStereo) == kMaskStereo;
}

bool CanConvertChannelCount(const UNCOMPRESSEDAUDIOFORMAT& input, const UNCOMPRESSEDAUDIOFORMAT& output) {
    return input.fFramesPerSecond == output.fFramesPerSecond &&
           input.dwBytesPerSampleContainer == output.dwBytesPerSampleContainer &&
           input.dwSamplesPerFrame >= 2 && output.dwSamplesPerFrame >= 2 && HasFrontPairOrNoMask(input) &&
           HasFrontPairOrNoMask(output);
}

void ClearUncompressedFormat(UNCOMPRESSEDAUDIOFORMAT& format) {
    format.guidFormatType = {};
    format.dwChannelMask = 0;
}

HRESULT ForceFloatSubtype(UNCOMPRESSEDAUDIOFORMAT& format, HRESULT result) {
    if (FAILED(result) || IsFloatSubtype(format.guidFormatType))
        return result;
    format.guidFormatType = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    format.dwBytesPerSampleContainer = sizeof(float);
    format.dwValidBitsPerSample = 32;
    return S_FALSE;
}

HRESULT NegotiateFloatFormat(bool requestIsInput, const UNCOMPRESSEDAUDIOFORMAT& input,
                             const UNCOMPRESSEDAUDIOFORMAT& output, bool sameRate,
                             UNCOMPRESSEDAUDIOFORMAT* suggested, bool* changesChannels) {
    UNCOMPRESSEDAUDIOFORMAT suggestion = requestIsInput ? input : output;
    const UNCOMPRESSEDAUDIOFORMAT& opposite = requestIsInput ? output : input;
    HRESULT result = ForceFloatSubtype(suggestion, S_OK);
    bool converts = false;

    if (sameRate && suggestion.fFramesPerSecond != opposite.fFramesPerSecond) {
        suggestion.fFramesPerSecond = opposite.fFramesPerSecond;
        result = S_FALSE;
    }
    if (sameRate && bytesPerFrame(suggestion) != bytesPerFrame(opposite)) {
        // The conditions are the same in both directions.
        converts = IsFloatSubtype(opposite.guidFormatType) && CanConvertChannelCount(suggestion, opposite);
        if (!converts)
            result = APOERR_FORMAT_NOT_SUPPORTED;
    }

    if (suggested)
        *suggested = suggestion;
    if (changesChannels)
        *changesChannels = converts;
    return result;
}

HRESULT CompleteFormatQuery(HRESULT result, IAudioMediaType** supported, IAudioMediaType* requestedType,
                            const UNCOMPRESSEDAUDIOFORMAT& requested,
                            const UNCOMPRESSEDAUDIOFORMAT& suggested) {
    if (result == S_OK) {
        requestedType->AddRef();
        *supported = requestedType;
    }
    if (result != S_FALSE)
        return result;
    if (UncompressedFormatsEqual(suggested, requested))
        return APOERR_FORMAT_NOT_SUPPORTED;
    *supported = nullptr;
    const HRESULT created = CreateAudioMediaTypeFromUncompressedAudioFormat(&suggested, supported);
    return FAILED(created) ? created : S_FALSE;
}

}  // namespace qvapo
