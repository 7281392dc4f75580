#pragma once

// Questions about channel masks that the bass mixers, the upmixers and the virtualizer share.

#include <algorithm>
#include <optional>

#include "DSP/Primitives/Speakers.h"

namespace qvapo {

struct SpeakerPair {
    SpeakerSlot left;
    SpeakerSlot right;

    constexpr uint32_t mask() const { return speakerBit(left) | speakerBit(right); }
};

inline constexpr SpeakerPair kFrontPair{kFrontLeft, kFrontRight};
inline constexpr SpeakerPair kInnerFrontPair{kFrontLeftOfCentre, kFrontRightOfCentre};
inline constexpr SpeakerPair kSidePair{kSideLeft, kSideRight};
inline constexpr SpeakerPair kBackPair{kBackLeft, kBackRight};

constexpr bool hasPair(uint32_t mask, SpeakerPair pair) { return (mask & pair.mask()) == pair.mask(); }
constexpr bool hasFourSurrounds(uint32_t mask) {
    return hasPair(mask, kBackPair) && hasPair(mask, kSidePair);
}

/// The back pair, or failing that the side pair.
constexpr std::optional<SpeakerPair> rearPair(uint32_t mask) {
    if (hasPair(mask, kBackPair))
        return kBackPair;
    if (hasPair(mask, kSidePair))
        return kSidePair;
    return std::nullopt;
}

constexpr uint32_t withoutLfe(uint32_t mask) { return mask & ~speakerBit(kLowFrequency); }

/// Stereo or 2.1.
constexpr bool isFrontPairOnly(uint32_t mask) { return withoutLfe(mask) == kMaskStereo; }

/// The output layouts that the virtualizer and the upmixers serve.
constexpr bool isRenderableLayout(uint32_t mask) {
    constexpr std::array<uint32_t, 19> kLayouts{0x3,   0xB,   0x7,   0xF,   0x33,  0x3B,  0x37,
                                                0x3F,  0xFF,  0x13F, 0x603, 0x607, 0x60B, 0x60F,
                                                0x633, 0x637, 0x63B, 0x63F, 0x70F};
    return std::ranges::find(kLayouts, mask) != kLayouts.end();
}

/// Calls `visit(slot)` for every speaker of the mask, in slot order.
template <class Visit>
constexpr void forEachSpeaker(uint32_t mask, Visit visit) {
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        if (hasSpeaker(mask, slot))
            visit(slot);
    }
}

/// The first `count` speakers of the mask.
constexpr uint32_t firstSpeakers(uint32_t mask, uint32_t count) {
    uint32_t first = 0;
    forEachSpeaker(mask, [&](size_t slot) {
        if (count > 0) {
            first |= speakerBit(slot);
            --count;
        }
    });
    return first;
}

}  // namespace qvapo
