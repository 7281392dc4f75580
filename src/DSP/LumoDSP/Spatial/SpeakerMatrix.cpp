/*
 * Maps a block from one speaker layout to another in two passes over the same masks and buffers.
 * passAndFoldSpeakers scales the speakers that both layouts have and folds the input's surplus
 * ones into their neighbours. fillSpeakers then derives the speakers that only the output has, and
 * it reads the input buffers, not the folded result. In both passes a centre works with left and
 * right pairs, and the other speakers work with a corner of the room.
 */
#include "DSP/LumoDSP/Spatial/SpeakerMatrix.h"

#include <algorithm>

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

// Each speaker of the pair carries half the power, 0.707 x 0.707 = 0.5, so a centre split over one
// pair keeps its total.
constexpr float kPhantomGain = 0.707f;

/// The speakers of one corner of the room. The centres belong to both corners beside them.
using Corner = std::array<SpeakerSlot, 3>;
constexpr Corner kFrontLeftCorner{kFrontLeft, kFrontLeftOfCentre, kFrontCentre};
constexpr Corner kFrontRightCorner{kFrontRight, kFrontRightOfCentre, kFrontCentre};
constexpr Corner kRearLeftCorner{kBackLeft, kSideLeft, kBackCentre};
constexpr Corner kRearRightCorner{kBackRight, kSideRight, kBackCentre};

struct Neighbours {
    Corner near;
    Corner far;  ///< the other corner on the same side, for a layout with nothing in the near one
    bool isFront;
};

/// For a speaker on the left or the right.
constexpr Neighbours neighboursOf(size_t slot) {
    switch (slot) {
        case kFrontLeft:
        case kFrontLeftOfCentre: return {kFrontLeftCorner, kRearLeftCorner, true};
        case kFrontRight:
        case kFrontRightOfCentre: return {kFrontRightCorner, kRearRightCorner, true};
        case kBackLeft:
        case kSideLeft: return {kRearLeftCorner, kFrontLeftCorner, false};
        // Any slot not named above ends up here, so the LFE and the centres must be sorted out
        // before the call, as the switches in fold and fillSpeakers do.
        default: return {kRearRightCorner, kFrontRightCorner, false};
    }
}

bool hasAny(uint32_t mask, const Corner& corner) {
    return std::ranges::any_of(corner, [=](SpeakerSlot slot) { return hasSpeaker(mask, slot); });
}

/// The pairs that can stand for a centre speaker, the best one first.
using Pairs = std::array<SpeakerPair, 4>;
constexpr Pairs kPairsFromFront{kFrontPair, kInnerFrontPair, kSidePair, kBackPair};
constexpr Pairs kPairsFromBack{kBackPair, kSidePair, kInnerFrontPair, kFrontPair};
constexpr Pairs kPairsFromTop{kSidePair, kInnerFrontPair, kBackPair, kFrontPair};

std::optional<SpeakerPair> firstPair(uint32_t mask, const Pairs& pairs) {
    const auto found = std::ranges::find_if(pairs, [=](SpeakerPair pair) { return hasPair(mask, pair); });
    return found != pairs.end() ? std::optional(*found) : std::nullopt;
}

void foldIntoPair(const LayoutBlock& block, size_t from, std::optional<SpeakerPair> pair) {
    // The top centre hands over its pairs unchecked; this test keeps it out of speakers that the
    // output lacks.
    if (pair && hasPair(block.outputMask, *pair)) {
        block.add(pair->left, from, kPhantomGain);
        block.add(pair->right, from, kPhantomGain);
    }
}

// Adds to each speaker of the chosen corner that the output has. From 5.1 to stereo, the back left
// finds nothing in the rear corner and goes to the front left.
void foldIntoCorner(const LayoutBlock& block, size_t from) {
    const Neighbours neighbours = neighboursOf(from);
    for (const SpeakerSlot to :
         hasAny(block.outputMask, neighbours.near) ? neighbours.near : neighbours.far) {
        if (hasSpeaker(block.outputMask, to))
            block.add(to, from);
    }
    if (hasSpeaker(block.outputMask, kTopCentre))
        block.add(kTopCentre, from);
}

void fold(const LayoutBlock& block, size_t from) {
    switch (from) {
        case kLowFrequency: break;
        case kFrontCentre: foldIntoPair(block, from, firstPair(block.outputMask, kPairsFromFront)); break;
        case kBackCentre: foldIntoPair(block, from, firstPair(block.outputMask, kPairsFromBack)); break;
        case kTopCentre:
            // Unlike the other centres, the top goes into each of these pairs that the output has:
            // with a front and a back pair, four speakers get it at 0.707.
            for (const SpeakerPair pair : kPairsFromTop)
                foldIntoPair(block, from, pair);
            break;
        default: foldIntoCorner(block, from);
    }
}

/// Replaces whatever was folded into the centre.
void fillFromPair(const LayoutBlock& block, size_t to, const Pairs& pairs, float gain) {
    // Without a pair in the input, the centre keeps what the folding pass left there.
    if (const std::optional<SpeakerPair> pair = firstPair(block.inputMask, pairs))
        g_pHspSystem->SumScaled(block.out[to], block.in[pair->left], block.in[pair->right], block.frames,
                                gain);
}

// Neighbours add up without being normalised. From 3.0 to 5.1, the back left has no rear
// neighbour, so it gets the front left plus the front centre, each at `fill.rear`.
void fillFromCorner(const LayoutBlock& block, size_t to, const SpeakerFill& fill) {
    const Neighbours neighbours = neighboursOf(to);
    const float gain = neighbours.isFront ? fill.front : fill.rear;
    for (const SpeakerSlot from : neighbours.near)
        block.add(to, from, gain);
    block.add(to, kTopCentre, gain);
    // With `topStandsIn` off, a top centre is still mixed in, but the far corner is added as well
    // when the near one is empty.
    if (hasAny(block.inputMask, neighbours.near) ||
        (fill.topStandsIn && hasSpeaker(block.inputMask, kTopCentre)))
        return;
    for (const SpeakerSlot from : neighbours.far)
        block.add(to, from, gain);
}

}  // namespace

// At 50 the front gains stay at 1 and the rear ones are 0.5; from 100 upwards all four are 1. At
// -40 the front gains drop to 0.6.
SpeakerFill SpeakerFill::forLevel(int32_t percent) {
    const float level = static_cast<float>(percent) * 0.01f;
    const float front = std::min(level + 1.0f, 1.0f);
    const float rear = std::min(level, 1.0f);
    return {.front = front, .rear = rear, .frontCentre = front, .backCentre = rear};
}

SpeakerFill SpeakerFill::unity() {
    return {.frontCentre = kHalfPower, .backCentre = kHalfPower, .topStandsIn = false};
}

void passAndFoldSpeakers(const LayoutBlock& block, float sharedGain) {
    forEachSpeaker(block.inputMask & block.outputMask, [&](size_t slot) {
        g_pHspSystem->Scale(block.out[slot], block.in[slot], block.frames, sharedGain);
    });
    // Folding adds to the outputs, so the shared speakers have to be written first. Folded sound
    // does not get `sharedGain`.
    forEachSpeaker(block.inputMask & ~block.outputMask, [&](size_t slot) { fold(block, slot); });
}

void fillSpeakers(const LayoutBlock& block, const SpeakerFill& fill) {
    forEachSpeaker(block.outputMask & ~block.inputMask, [&](size_t slot) {
        switch (slot) {
            case kLowFrequency: break;
            case kFrontCentre: fillFromPair(block, slot, kPairsFromFront, fill.frontCentre); break;
            case kBackCentre: fillFromPair(block, slot, kPairsFromBack, fill.backCentre); break;
            case kTopCentre: fillFromPair(block, slot, kPairsFromTop, fill.frontCentre); break;
            default: fillFromCorner(block, slot, fill);
        }
    });
}

}  // namespace qvapo
