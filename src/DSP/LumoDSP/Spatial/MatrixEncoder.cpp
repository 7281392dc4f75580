/*
 * Turns a block into matrix-encoded stereo, or into a plain downmix where encoding does not apply.
 * Encoding works in chunks: it sums front and surround signals for each side, sends the four sums
 * through two all-pass sections in parallel lanes, and combines each front with its surround. The
 * all-pass state carries over from chunk to chunk and from block to block, so blocks must arrive
 * in order.
 */
#include "DSP/LumoDSP/Spatial/MatrixEncoder.h"

#include <algorithm>

#include "DSP/LumoDSP/Spatial/FourChannels.h"
#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

constexpr size_t kChunkFrames = 128;
constexpr float kDenormalGuard = 1e-10f;
// Squared this is about a half, so a speaker split in two keeps its power.
constexpr float kSplitGain = 0.707f;

/// How much of a surround speaker goes to its own side and to the other. The closer the two, the further
/// back a decoder places it.
struct SurroundWeights {
    float own;
    float other;
};
// In both pairs of weights the squares add up to about 1, for example 0.766 + 0.235 here, so a
// surround speaker keeps its power whatever its position.
constexpr SurroundWeights kSideWeights{0.875f, 0.485f};
constexpr SurroundWeights kBackWeights{0.786f, 0.619f};

void split(const LayoutBlock& block, size_t from, size_t first, size_t second) {
    block.add(first, from, kSplitGain);
    block.add(second, from, kSplitGain);
}

void foldInto5Point1(const LayoutBlock& block, size_t from) {
    switch (from) {
        case kFrontLeftOfCentre: split(block, from, kFrontLeft, kFrontCentre); break;
        case kFrontRightOfCentre: split(block, from, kFrontRight, kFrontCentre); break;
        case kBackCentre: split(block, from, kBackLeft, kBackRight); break;
        case kSideLeft: split(block, from, kFrontLeft, kBackLeft); break;
        case kSideRight: split(block, from, kFrontRight, kBackRight); break;
        // Whatever has no rule of its own goes to the centre at full gain.
        default: block.add(kFrontCentre, from);
    }
}

void foldIntoFrontPair(const LayoutBlock& block, size_t from) {
    switch (from) {
        case kBackLeft:
        case kFrontLeftOfCentre:
        case kSideLeft: block.add(kFrontLeft, from); break;
        case kBackRight:
        case kFrontRightOfCentre:
        case kSideRight: block.add(kFrontRight, from); break;
        // Speakers that belong to neither side are shared equally by both.
        default: split(block, from, kFrontLeft, kFrontRight);
    }
}

void downmix(const LayoutBlock& block) {
    forEachSpeaker(block.inputMask, [&](size_t slot) {
        if (block.outputMask == kMaskMono)
            block.add(kFrontCentre, slot);
        else if (hasSpeaker(block.outputMask, slot))
            dsp_buffer_copy(block.out[slot], block.in[slot], block.frames);
        else if (block.outputMask == kMask5Point1)
            foldInto5Point1(block, slot);
        else if (hasPair(block.outputMask, kFrontPair))
            foldIntoFrontPair(block, slot);
    });
}

}  // namespace

Float4 MatrixEncoder::AllpassSections::step(Float4 input) {
    const Float4 x = input + kDenormalGuard;
    // The numerator has the denominator's coefficients in reverse order, so the gain is 1 at every
    // frequency and only the phase changes. The tiny offset added above keeps the feedback from
    // decaying into denormal numbers, which are slow to compute.
    const Float4 y = a2 * x + a1 * x1 + x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void MatrixEncoder::process(const LayoutBlock& block) {
    // Stereo input is already a finished pair and is only copied. The filter state moves on only
    // in the encoding branch.
    if (block.outputMask != kMaskStereo || block.inputMask == kMaskStereo) {
        downmix(block);
    } else if (block.inputMask == kMaskMono) {
        dsp_buffer_copy(block.out[kFrontLeft], block.in[kFrontCentre], block.frames);
        dsp_buffer_copy(block.out[kFrontRight], block.in[kFrontCentre], block.frames);
    } else {
        // 300 frames become chunks of 128, 128 and 44, so that no chunk outgrows the surround
        // buffers on the stack.
        for (size_t first = 0; first < block.frames; first += kChunkFrames)
            encode(block, first, std::min<size_t>(kChunkFrames, block.frames - first));
    }
}

void MatrixEncoder::encode(const LayoutBlock& block, size_t first, size_t n) {
    // Returns null for a speaker that is to be left out. Side and back speakers name their whole
    // pair as needed, so one without its partner is left out too.
    const auto input = [&](SpeakerSlot slot, uint32_t needed = 0) -> const float* {
        needed |= speakerBit(slot);
        return (block.inputMask & needed) == needed ? block.in[slot] + first : nullptr;
    };
    const auto sumFront = [&](float* sum, SpeakerSlot own) {
        const std::array inputs{input(own), input(kFrontCentre), input(kLowFrequency)};
        constexpr std::array kGains{1.0f, kSplitGain, kSplitGain};
        dsp_mix_weighted_sparse(sum, inputs.data(), kGains.data(), inputs.size(), n);
    };
    const std::array surrounds{input(kBackCentre), input(kSideLeft, kSidePair.mask()),
                               input(kSideRight, kSidePair.mask()), input(kBackLeft, kBackPair.mask()),
                               input(kBackRight, kBackPair.mask())};
    // The weights follow the order of `surrounds`; the two lists must change together.
    constexpr std::array kToLeft{kSplitGain, kSideWeights.own, kSideWeights.other, kBackWeights.own,
                                 kBackWeights.other};
    constexpr std::array kToRight{kSplitGain, kSideWeights.other, kSideWeights.own, kBackWeights.other,
                                  kBackWeights.own};

    float* const left = block.out[kFrontLeft] + first;
    float* const right = block.out[kFrontRight] + first;
    float leftSurround[kChunkFrames];
    float rightSurround[kChunkFrames];
    sumFront(left, kFrontLeft);
    sumFront(right, kFrontRight);
    dsp_mix_weighted_sparse(leftSurround, surrounds.data(), kToLeft.data(), surrounds.size(), n);
    dsp_mix_weighted_sparse(rightSurround, surrounds.data(), kToRight.data(), surrounds.size(), n);

    // The filter runs on a local copy, which must be written back afterwards or the next chunk
    // would start from old state.
    auto networks = networks_;
    // The order of the channels must match the lanes of the coefficients: front, surround, front,
    // surround.
    filterFourChannels({left, leftSurround, right, rightSurround}, {left, leftSurround, right, rightSurround},
                       n, [&](Float4 x) { return networks[1].step(networks[0].step(x)); });
    networks_ = networks;

    dsp_multiply_add_scalar(left, left, leftSurround, 1.0f, n);
    // The minus sign turns the surround's lead into a lag on this side. A back centre, equal in
    // both surround sums, thus comes out in opposite phase left and right.
    dsp_multiply_add_scalar(right, right, rightSurround, -1.0f, n);
}

}  // namespace qvapo
