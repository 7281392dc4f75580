#include "Module/EfxFormat.h"

#include <algorithm>

#include "DSP/Primitives/BandTable.h"

namespace qvapo {

uint32_t EfxFormat::maskOrDefault() const {
    return channelMask != 0 ? channelMask : DefaultChannelMask(channelCount);
}

EfxFormat EfxFormat::withSpeakers(uint32_t mask) const {
    EfxFormat result = *this;
    result.channelMask = mask;
    result.channelCount = CountChannels(mask);
    return result;
}

bool sameFormat(const EfxFormat& a, const EfxFormat& b) {
    return compatibleFormats(a, b) && a.channelMask == b.channelMask && a.interleaved == b.interleaved;
}

bool compatibleFormats(const EfxFormat& a, const EfxFormat& b) {
    const bool masksAgree = a.channelMask == b.channelMask || a.channelMask == 0 || b.channelMask == 0;
    return a.sampleRate == b.sampleRate && a.channelCount == b.channelCount && a.isAc3 == b.isAc3 &&
           masksAgree;
}

bool differOnlyInLayout(const EfxFormat& in, const EfxFormat& out) {
    return in.sampleRate == out.sampleRate && !in.interleaved && !out.interleaved && in.isAc3 == out.isAc3;
}

std::vector<uint32_t> GetSupportedChannelMasks(const EfxFormat& format, MaskList kind) {
    const auto oneOf = [&](const std::vector<uint32_t>& layouts) {
        return kind == MaskList::Extended ? layouts : std::vector<uint32_t>{format.maskOrDefault(), 0};
    };
    switch (format.channelCount) {
        case 1:
        case 2:
        case 3:
        case 8: return {DefaultChannelMask(format.channelCount), 0};
        case 4: return oneOf({kMaskQuad, kMask3Point1, kMaskSurround, 0});
        case 6: return oneOf({kMask5Point1, kMask5Point1Side, 0});
        case 7: return oneOf({kMask6Point1, kMask6Point1Side, 0});
        default: return {};
    }
}

uint32_t DefaultChannelMask(uint32_t channelCount) {
    switch (channelCount) {
        case 1: return kMaskMono;
        case 2: return kMaskStereo;
        case 3: return kMask3Point0;
        case 4: return kMaskQuad;
        case 6: return kMask5Point1;
        case 7: return kMask6Point1;
        case 8: return kMask7Point1;
        default: return 0;
    }
}

EfxFormat CopyFormatFillMask(const EfxFormat& source, const EfxFormat& reference) {
    EfxFormat result = source;
    if (result.channelMask == 0 && reference.channelCount == source.channelCount)
        result.channelMask = reference.channelMask;
    result.channelMask = result.maskOrDefault();
    return result;
}

uint32_t BaseSampleRate(uint32_t rate) {
    for (const uint32_t base : {44100u, 48000u}) {
        if (rate == 2 * base || rate == 4 * base || rate == 8 * base)
            return base;
    }
    return rate;
}

uint32_t SampleRateMultiple(uint32_t rate) { return std::max(rate / 44100, 1u); }

uint32_t SampleRateMultipleIndex(uint32_t rate) {
    return std::min<uint32_t>(SampleRateMultiple(rate) - 1, kUpperBands);
}

}  // namespace qvapo
