#pragma once

#include <initializer_list>

#include "Module/EfxFormat.h"
#include "Platform/Windows.h"

// Format rules of the modules whose two sides may have different speakers.

namespace qvapo {

/// Whether two sides are both per channel and differ in nothing but their speakers.
inline bool differOnlyInLayout(const EfxFormat& in, const EfxFormat& out) {
    return in.sampleRate == out.sampleRate && !in.interleaved && !out.interleaved && in.isAc3 == out.isAc3;
}

/// Makes `list` these layouts, as per-channel float at one rate.
template <class Masks = std::initializer_list<uint32_t>>
HRESULT offerLayouts(uint32_t sampleRate, const Masks& masks, FormatList& list) {
    list = {};
    for (const uint32_t mask : masks)
        list.formats.push_back({.sampleRate = sampleRate,
                                .channelCount = CountChannels(mask),
                                .channelMask = mask,
                                .bitsPerSample = 32});
    return S_OK;
}

}  // namespace qvapo
