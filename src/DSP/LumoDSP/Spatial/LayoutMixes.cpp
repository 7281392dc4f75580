/*
 * Mixes a block from one speaker layout to another with fixed gains. Each render function first
 * gives the output speakers it serves a defined content, by clearing or copying, and then adds the
 * input speakers that need a new place. Adding skips speakers that the input lacks, so one
 * sequence of calls serves many input layouts. The inner fronts are left to a separate pass, which
 * only adds and therefore has to run after a render function.
 */
#include "DSP/LumoDSP/Spatial/LayoutMixes.h"

#include <algorithm>

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

constexpr float kTopGain = 0.5f;  // into each of four speakers

// A side speaker stands nearer to the back speaker of 5.1 than to the front one.
constexpr float kSideToFront = 0.366f;
// The two gains add up to 1, so they share out amplitude rather than power.
constexpr float kSideToBack = 0.634f;

/// The speakers on the listener's left or right.
struct Flank {
    SpeakerSlot front, innerFront, side, back;
};

constexpr std::array kFlanks{Flank{kFrontLeft, kFrontLeftOfCentre, kSideLeft, kBackLeft},
                             Flank{kFrontRight, kFrontRightOfCentre, kSideRight, kBackRight}};

bool onlyInInput(const LayoutBlock& block, size_t slot) {
    return hasSpeaker(block.inputMask & ~block.outputMask, slot);
}

void addToPair(const LayoutBlock& block, SpeakerPair pair, size_t from, float gain) {
    block.add(pair.left, from, gain);
    block.add(pair.right, from, gain);
}

void clearSpeakers(const LayoutBlock& block, uint32_t mask) {
    forEachSpeaker(mask, [&](size_t slot) { block.clear(slot); });
}

// Overwrites the output speaker, so it has to come before anything is added there.
void copyOrClear(const LayoutBlock& block, size_t slot) {
    if (hasSpeaker(block.inputMask, slot))
        std::copy_n(block.in[slot], block.frames, block.out[slot]);
    else
        block.clear(slot);
}

void foldFlanksToFront(const LayoutBlock& block) {
    block.addPhantomCentre(kBackCentre);
    block.addPhantomCentre(kTopCentre);
    for (const Flank& flank : kFlanks) {
        for (size_t from : {flank.front, flank.back, flank.side})
            block.add(flank.front, from);
    }
}

}  // namespace

void LayoutBlock::clear(size_t to) const { std::fill_n(out[to], frames, 0.0f); }

// Only the input mask is tested. The caller must choose a `to` that the output has and that
// already holds valid samples.
void LayoutBlock::add(size_t to, size_t from, float gain) const {
    if (hasSpeaker(inputMask, from))
        g_pHspSystem->MixScaled(out[to], in[from], frames, gain);
}

void LayoutBlock::addPhantomCentre(size_t from) const { addToPair(*this, kFrontPair, from, kHalfPower); }

void RenderLayoutB(const LayoutBlock& block) {
    clearSpeakers(block, kMaskStereo);
    block.addPhantomCentre(kFrontCentre);
    foldFlanksToFront(block);
}

// The centre is copied to its own speaker, while back centre and top centre still go to the front
// pair.
void RenderLayoutC(const LayoutBlock& block) {
    clearSpeakers(block, kMaskStereo);
    copyOrClear(block, kFrontCentre);
    foldFlanksToFront(block);
}

void RenderLayoutD(const LayoutBlock& block) {
    clearSpeakers(block, kMaskQuad);
    addToPair(block, kFrontPair, kTopCentre, kTopGain);
    addToPair(block, kBackPair, kTopCentre, kTopGain);
    block.addPhantomCentre(kFrontCentre);
    addToPair(block, kBackPair, kBackCentre, kHalfPower);
    for (const Flank& flank : kFlanks) {
        for (size_t to : {flank.front, flank.back}) {
            block.add(to, to);
            // Each side speaker feeds two outputs at half power, which keeps its total power.
            block.add(to, flank.side, kHalfPower);
        }
    }
}

void RenderLayoutA(const LayoutBlock& block) {
    // Sets every output speaker, to its input or to silence, so that all the steps below can add.
    forEachSpeaker(block.outputMask, [&](size_t slot) { copyOrClear(block, slot); });

    for (const Flank& flank : kFlanks) {
        if (onlyInInput(block, kFrontCentre) && hasSpeaker(block.inputMask, flank.front))
            block.add(flank.front, kFrontCentre, kHalfPower);
    }

    const std::optional<SpeakerPair> rear = rearPair(block.outputMask);
    addToPair(block, kFrontPair, kTopCentre, kTopGain);
    if (rear)
        addToPair(block, *rear, kTopCentre, kTopGain);
    // Without a rear pair in the output, the back centre falls back to the front pair.
    if (onlyInInput(block, kBackCentre))
        addToPair(block, rear.value_or(kFrontPair), kBackCentre, kHalfPower);

    for (const Flank& flank : kFlanks) {
        // This case needs an output without the side speaker and the next one an output with it,
        // so at most one applies per flank. From 7.1 to 5.1 with back speakers, side left goes to
        // front left at 0.366 and to back left at 0.634, on top of the back left already copied.
        if (onlyInInput(block, flank.side) && hasSpeaker(block.outputMask, flank.back)) {
            block.add(flank.front, flank.side, kSideToFront);
            block.add(flank.back, flank.side, kSideToBack);
        }
        if (onlyInInput(block, flank.back) && hasSpeaker(block.outputMask, flank.side))
            block.add(flank.side, flank.back);
    }
}

void FoldInnerFronts(const LayoutBlock& block) {
    for (const Flank& flank : kFlanks) {
        if (!onlyInInput(block, flank.innerFront))
            continue;
        // With a centre in the output, an inner front sits between two speakers and is split at
        // half power; without one, all of it goes to the front speaker of its side.
        if (hasSpeaker(block.outputMask, kFrontCentre))
            addToPair(block, {flank.front, kFrontCentre}, flank.innerFront, kHalfPower);
        else
            block.add(flank.front, flank.innerFront);
    }
}

}  // namespace qvapo
