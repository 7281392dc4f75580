#include "Container/Formats/MediaTypes.h"

#include <algorithm>

#include "DSP/Primitives/Speakers.h"
#include "Platform/Apo/MediaType.h"

namespace qvapo {
namespace {

constexpr WORD kFloatBits = 32;

constexpr uint32_t kKnownMasks[] = {kMaskMono,    kMaskStereo,      kMask3Point0, kMask3Point1,
                                    kMaskQuad,    kMaskSurround,    kMask5Point1, kMask5Point1Side,
                                    kMask6Point1, kMask6Point1Side, kMask7Point1};

const WAVEFORMATEX* waveFormatOf(IAudioMediaType* type) { return type ? type->GetAudioFormat() : nullptr; }

}  // namespace

bool IsFloat32MediaType(IAudioMediaType* type) {
    const WAVEFORMATEX* wave = waveFormatOf(type);
    return wave && isFloat32(*wave);
}

bool IsFloatMediaType(IAudioMediaType* type) {
    const WAVEFORMATEX* wave = waveFormatOf(type);
    return wave && subtypeOf(*wave) == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
}

bool IsAc3MediaType(IAudioMediaType* type) {
    const WAVEFORMATEX* wave = waveFormatOf(type);
    return wave && isAc3(*wave);
}

bool IsCompressedMediaType(IAudioMediaType* type) {
    BOOL compressed = FALSE;
    return type && SUCCEEDED(type->IsCompressedFormat(&compressed)) && compressed;
}

bool IsValidChannelLayout(IAudioMediaType* type) {
    const WAVEFORMATEX* wave = waveFormatOf(type);
    return wave && IsChannelMaskForCount(channelMaskOf(*wave), wave->nChannels);
}

bool IsChannelMaskForCount(uint32_t mask, uint32_t channels) {
    const bool known = std::ranges::find(kKnownMasks, mask) != std::end(kKnownMasks);
    return mask == 0 || (known && CountChannels(mask) == channels);
}

bool MediaTypeToEfxFormat(IAudioMediaType* type, EfxFormat& format) {
    const WAVEFORMATEX* wave = waveFormatOf(type);
    if (!wave)
        return false;
    format.sampleRate = wave->nSamplesPerSec;
    format.channelCount = wave->nChannels;
    format.channelMask = channelMaskOf(*wave);
    format.interleaved = true;
    if (isAc3(*wave) || IsFloatMediaType(type)) {
        format.isAc3 = isAc3(*wave);
        format.bitsPerSample = wave->wBitsPerSample;
    }
    return true;
}

ComPtr<IAudioMediaType> CreateFloatMediaType(const EfxFormat& format) {
    const UNCOMPRESSEDAUDIOFORMAT description{.guidFormatType = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT,
                                              .dwSamplesPerFrame = format.channelCount,
                                              .dwBytesPerSampleContainer = sizeof(float),
                                              .dwValidBitsPerSample = kFloatBits,
                                              .fFramesPerSecond = static_cast<float>(format.sampleRate),
                                              .dwChannelMask = format.channelMask};
    ComPtr<IAudioMediaType> type;
    CreateAudioMediaTypeFromUncompressedAudioFormat(&description, type.put());
    return type;
}

ComPtr<IAudioMediaType> suggestFloatMediaType(IAudioMediaType* opposite, IAudioMediaType* requested,
                                              bool chainChangesLayout) {
    const WAVEFORMATEX* model = waveFormatOf(opposite ? opposite : requested);
    const WAVEFORMATEX* layout = chainChangesLayout ? waveFormatOf(requested) : model;
    if (!model || !layout)
        return nullptr;

    const bool extensible = asExtensible(*model) != nullptr;
    const bool keepLayout = !extensible || IsChannelMaskForCount(channelMaskOf(*layout), layout->nChannels);
    WAVEFORMATEXTENSIBLE wave = makeExtensibleFormat(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, model->nSamplesPerSec,
                                                     keepLayout ? layout->nChannels : 2, kFloatBits,
                                                     keepLayout ? channelMaskOf(*layout) : kMaskStereo);
    ComPtr<IAudioMediaType> type;
    if (!extensible)
        wave.Format = toPlainFormat(wave);
    CreateAudioMediaType(&wave.Format, sizeof wave, type.put());
    return type;
}

}  // namespace qvapo
