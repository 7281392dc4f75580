#pragma once

#include <cstdint>

#include "DSP/Primitives/Speakers.h"

namespace qvapo {

/// The speakers that both a stream and its endpoint have, or only the front pair of those.
constexpr uint32_t sharedSpeakers(uint32_t streamMask, uint32_t physicalMask, bool frontPairOnly) {
    return streamMask & physicalMask & (frontPairOnly ? kMaskStereo : ~0u);
}

/// The channels of a stream that the endpoint's physical speakers play, or only the front pair of those.
///
/// Side speakers play the back pair of a 5.1 or 6.1 stream. While a format is locked, the property manager
/// reports only speakers that the stream has, which leaves the front four of such a set, and the back centre
/// of 6.1. So a real 3.1 set counts as one too, at the price of processing two channels that it does not
/// play.
constexpr uint32_t playedSpeakers(uint32_t streamMask, uint32_t physicalMask, bool frontPairOnly) {
    const uint32_t withoutBack = streamMask & ~kMaskBackPair;
    const bool backOnSides = (streamMask == kMask5Point1 || streamMask == kMask6Point1) &&
                             (physicalMask == (withoutBack | kMaskSidePair) || physicalMask == withoutBack);
    return sharedSpeakers(streamMask, backOnSides ? streamMask : physicalMask, frontPairOnly);
}

}  // namespace qvapo
