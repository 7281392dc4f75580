#pragma once

#include "DSP/Primitives/Streaming.h"

// The fixed mixes from one speaker layout to another. Input and output are different memory.

namespace qvapo {

/// One block on both sides of a mix, with the speakers that each side has.
struct LayoutBlock {
    const SpeakerSet& out;
    uint32_t outputMask;
    const SpeakerSet& in;
    uint32_t inputMask;
    uint32_t frames;

    void clear(size_t to) const;

    /// Adds an input speaker to an output speaker, if the input has it.
    void add(size_t to, size_t from, float gain = 1) const;

    /// Adds an input speaker to both front speakers at -3 dB, if the input has it.
    void addPhantomCentre(size_t from) const;
};

/// To stereo or 2.1: each side to its front speaker.
void RenderLayoutB(const LayoutBlock& block);

/// To 3.0 or 3.1: the same, but the centre keeps its speaker.
void RenderLayoutC(const LayoutBlock& block);

/// To quad: the sides go between front and back.
void RenderLayoutD(const LayoutBlock& block);

/// To five or more speakers: those that the output lacks go to their neighbours.
void RenderLayoutA(const LayoutBlock& block);

/// Adds the speakers between centre and front, where the output lacks them, to any of the above.
void FoldInnerFronts(const LayoutBlock& block);

}  // namespace qvapo
