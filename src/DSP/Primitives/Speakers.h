#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvapo {

/// Speaker slots. A slot's number is its bit in a channel mask.
enum SpeakerSlot : size_t {
    kFrontLeft,
    kFrontRight,
    kFrontCentre,
    kLowFrequency,
    kBackLeft,
    kBackRight,
    kFrontLeftOfCentre,
    kFrontRightOfCentre,
    kBackCentre,
    kSideLeft,
    kSideRight,
    kTopCentre,
    kSpeakerSlots
};

/// One block of samples per speaker slot; null where the stream has no such speaker.
using SpeakerSet = std::array<float*, kSpeakerSlots>;

constexpr uint32_t speakerBit(size_t slot) { return 1u << slot; }
constexpr bool hasSpeaker(uint32_t mask, size_t slot) { return (mask & speakerBit(slot)) != 0; }

inline constexpr uint32_t kMaskMono = 0x4;
inline constexpr uint32_t kMaskStereo = 0x3;
inline constexpr uint32_t kMask3Point0 = 0x7;
inline constexpr uint32_t kMask3Point1 = 0xF;
inline constexpr uint32_t kMaskQuad = 0x33;
inline constexpr uint32_t kMaskBackPair = 0x30;
inline constexpr uint32_t kMaskSidePair = 0x600;
inline constexpr uint32_t kMaskSurround = 0x107;  ///< FL, FR, FC, BC
inline constexpr uint32_t kMask5Point1 = 0x3F;
inline constexpr uint32_t kMask5Point1Side = 0x60F;
inline constexpr uint32_t kMask6Point1 = 0x13F;
inline constexpr uint32_t kMask6Point1Side = 0x70F;
inline constexpr uint32_t kMask7Point1 = 0x63F;
inline constexpr uint32_t kMask7Point1Wide = 0xFF;        ///< with inner front speakers instead of side ones
inline constexpr uint32_t kMaskAllSpeakers = 0x80000000;  ///< stands in for a layout; names no speaker

}  // namespace qvapo
