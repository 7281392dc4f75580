#include "Platform/Apo/MediaType.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "Platform/Com/ComObject.h"

namespace qvapo {
namespace {

constexpr WORD kExtensionBytes = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

std::span<const BYTE> bytesOf(const WAVEFORMATEX& format) {
    return {reinterpret_cast<const BYTE*>(&format), sizeof format + format.cbSize};
}

/// What follows the fields that we know.
std::span<const BYTE> userDataOf(const WAVEFORMATEX& format) {
    return bytesOf(format).subspan(asExtensible(format) ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof format);
}

WORD validBitsOf(const WAVEFORMATEX& format) {
    const WAVEFORMATEXTENSIBLE* extensible = asExtensible(format);
    return extensible ? extensible->Samples.wValidBitsPerSample : format.wBitsPerSample;
}

bool sameLayout(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.nSamplesPerSec == b.nSamplesPerSec && a.nChannels == b.nChannels &&
           a.wBitsPerSample == b.wBitsPerSample && validBitsOf(a) == validBitsOf(b) &&
           channelMaskOf(a) == channelMaskOf(b);
}

/// A wave format that never changes, so any thread may read it.
class MediaType final : public ComObject<IAudioMediaType> {
public:
    explicit MediaType(std::span<const BYTE> bytes) : bytes_(bytes.begin(), bytes.end()) {}

    HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* compressed) override {
        if (!compressed)
            return E_POINTER;
        const GUID subtype = subtypeOf(format());
        *compressed = subtype != KSDATAFORMAT_SUBTYPE_PCM && subtype != KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE IsEqual(IAudioMediaType* other, DWORD* flags) override {
        const WAVEFORMATEX* theirs = other ? other->GetAudioFormat() : nullptr;
        if (!theirs || !flags)
            return E_POINTER;
        const bool types = subtypeOf(format()) == subtypeOf(*theirs);
        const bool data = sameLayout(format(), *theirs);
        const bool userData = std::ranges::equal(userDataOf(format()), userDataOf(*theirs));
        *flags = (types ? AUDIOMEDIATYPE_EQUAL_FORMAT_TYPES : 0) |
                 (data ? AUDIOMEDIATYPE_EQUAL_FORMAT_DATA : 0) |
                 (userData ? AUDIOMEDIATYPE_EQUAL_FORMAT_USER_DATA : 0);
        return types && data && userData ? S_OK : S_FALSE;
    }

    const WAVEFORMATEX* STDMETHODCALLTYPE GetAudioFormat() override { return &format(); }

    HRESULT STDMETHODCALLTYPE GetUncompressedAudioFormat(UNCOMPRESSEDAUDIOFORMAT* uncompressed) override {
        if (!uncompressed)
            return E_POINTER;
        *uncompressed = {.guidFormatType = subtypeOf(format()),
                         .dwSamplesPerFrame = format().nChannels,
                         .dwBytesPerSampleContainer = format().wBitsPerSample / 8u,
                         .dwValidBitsPerSample = validBitsOf(format()),
                         .fFramesPerSecond = static_cast<FLOAT>(format().nSamplesPerSec),
                         .dwChannelMask = channelMaskOf(format())};
        return S_OK;
    }

private:
    const WAVEFORMATEX& format() const { return *reinterpret_cast<const WAVEFORMATEX*>(bytes_.data()); }

    const std::vector<BYTE> bytes_;
};

}  // namespace

const WAVEFORMATEXTENSIBLE* asExtensible(const WAVEFORMATEX& format) {
    const bool extensible = format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= kExtensionBytes;
    return extensible ? reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(&format) : nullptr;
}

GUID subtypeOf(const WAVEFORMATEX& format) {
    const WAVEFORMATEXTENSIBLE* extensible = asExtensible(format);
    return extensible ? extensible->SubFormat : subtypeOfTag(format.wFormatTag);
}

DWORD channelMaskOf(const WAVEFORMATEX& format) {
    const WAVEFORMATEXTENSIBLE* extensible = asExtensible(format);
    return extensible ? extensible->dwChannelMask : 0;
}

bool isFloat32(const WAVEFORMATEX& format) {
    return subtypeOf(format) == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT && format.wBitsPerSample == 32;
}

bool isAc3(const WAVEFORMATEX& format) {
    return subtypeOf(format) == KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL;
}

WAVEFORMATEXTENSIBLE makeExtensibleFormat(const GUID& subtype, DWORD sampleRate, WORD channels,
                                          WORD bitsPerSample, DWORD channelMask) {
    const auto frameBytes = static_cast<WORD>(channels * (bitsPerSample / 8));
    return {.Format = {.wFormatTag = WAVE_FORMAT_EXTENSIBLE,
                       .nChannels = channels,
                       .nSamplesPerSec = sampleRate,
                       .nAvgBytesPerSec = sampleRate * frameBytes,
                       .nBlockAlign = frameBytes,
                       .wBitsPerSample = bitsPerSample,
                       .cbSize = kExtensionBytes},
            .Samples = {.wValidBitsPerSample = bitsPerSample},
            .dwChannelMask = channelMask,
            .SubFormat = subtype};
}

WAVEFORMATEX toPlainFormat(const WAVEFORMATEXTENSIBLE& format) {
    WAVEFORMATEX plain = format.Format;
    plain.wFormatTag = static_cast<WORD>(format.SubFormat.Data1);
    plain.cbSize = 0;
    return plain;
}

HRESULT CreateAudioMediaType(const WAVEFORMATEX* format, UINT32 formatSize, IAudioMediaType** type) {
    if (!format || !type)
        return E_POINTER;
    *type = nullptr;
    if (formatSize < sizeof *format || formatSize < bytesOf(*format).size())
        return E_INVALIDARG;
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && !asExtensible(*format))
        return E_INVALIDARG;
    return guarded([&] {
        *type = makeCom<MediaType>(bytesOf(*format)).detach();
        return S_OK;
    });
}

HRESULT CreateAudioMediaTypeFromUncompressedAudioFormat(const UNCOMPRESSEDAUDIOFORMAT* format,
                                                        IAudioMediaType** type) {
    if (!format)
        return E_POINTER;
    WAVEFORMATEXTENSIBLE wave = makeExtensibleFormat(
        format->guidFormatType, static_cast<DWORD>(std::llround(format->fFramesPerSecond)),
        static_cast<WORD>(format->dwSamplesPerFrame),
        static_cast<WORD>(format->dwBytesPerSampleContainer * 8), format->dwChannelMask);
    wave.Samples.wValidBitsPerSample = static_cast<WORD>(format->dwValidBitsPerSample);
    return CreateAudioMediaType(&wave.Format, sizeof wave, type);
}

}  // namespace qvapo
