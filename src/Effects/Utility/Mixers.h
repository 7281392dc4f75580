#pragma once

#include "Module/EfxFormat.h"
#include "Platform/Windows.h"

// What the two mixing modules share.

namespace qvapo {

inline constexpr uint32_t kMixBlockSize = 128;

inline constexpr uint32_t kLeftSpeakers =
    speakerBit(kFrontLeft) | speakerBit(kBackLeft) | speakerBit(kFrontLeftOfCentre) | speakerBit(kSideLeft);
inline constexpr uint32_t kRightSpeakers = speakerBit(kFrontRight) | speakerBit(kBackRight) |
                                           speakerBit(kFrontRightOfCentre) | speakerBit(kSideRight);

/// Whether the two formats are per channel and differ in nothing but their layout.
inline bool canMix(const EfxFormat& in, const EfxFormat& out) {
    return in.sampleRate == out.sampleRate && !in.interleaved && !out.interleaved && in.isAc3 == out.isAc3;
}

inline EfxFormat planarFloat(uint32_t sampleRate, uint32_t channelCount, uint32_t channelMask) {
    return {.sampleRate = sampleRate,
            .channelCount = channelCount,
            .channelMask = channelMask,
            .bitsPerSample = 32};
}

/// Refuses a proposal, with its per-channel form as a suggestion.
inline HRESULT suggestPerChannel(EfxFormat proposed, FormatList& list) {
    proposed.interleaved = false;
    list = {{proposed}};
    return E_FAIL;
}

}  // namespace qvapo
