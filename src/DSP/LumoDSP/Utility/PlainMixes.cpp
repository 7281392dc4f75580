/*
 * Three ways to spread the channels of one layout over the speakers of another, slot by slot, with
 * null slots skipped on either side. The first two only add to the output, while the third copies
 * a channel to its own speaker and adds the homeless ones to the front pair. The mixing runs
 * through g_pHspSystem, which must be set up beforehand.
 */
#include "DSP/LumoDSP/Utility/PlainMixes.h"

#include <algorithm>
#include <span>

#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

constexpr uint32_t kLeftSpeakers =
    speakerBit(kFrontLeft) | speakerBit(kBackLeft) | speakerBit(kFrontLeftOfCentre) | speakerBit(kSideLeft);
constexpr uint32_t kRightSpeakers = speakerBit(kFrontRight) | speakerBit(kBackRight) |
                                    speakerBit(kFrontRightOfCentre) | speakerBit(kSideRight);
// Its square is about 0.5, so two speakers at this gain together carry the power of the one
// channel.
constexpr float kSplitGain = 0.707f;

std::span<const SpeakerSlot> sideOf(size_t slot) {
    static constexpr SpeakerSlot kLeft[] = {kFrontLeft, kSideLeft, kFrontLeftOfCentre, kBackLeft};
    static constexpr SpeakerSlot kRight[] = {kFrontRight, kSideRight, kFrontRightOfCentre, kBackRight};
    // The front left and right are part of this, so a centre speaker still plays when the input is
    // plain stereo.
    static constexpr SpeakerSlot kCentre[] = {kFrontLeft, kFrontRight, kFrontCentre, kBackCentre};
    static constexpr SpeakerSlot kBass[] = {kLowFrequency};
    if (hasSpeaker(kLeftSpeakers, slot))
        return kLeft;
    if (hasSpeaker(kRightSpeakers, slot))
        return kRight;
    if (slot == kLowFrequency)
        return kBass;
    // Any slot that is neither on a side nor the LFE ends up here.
    return kCentre;
}

void addTo(float* target, const float* source, uint32_t frames, float gain = 1) {
    if (target && source)
        g_pHspSystem->MixScaled(target, source, frames, gain);
}

}  // namespace

void mix_all_to_each(const SpeakerSet& out, const SpeakerSet& in, uint32_t frames) {
    for (float* speaker : out) {
        for (const float* channel : in)
            addTo(speaker, channel, frames);
    }
}

void mix_by_side(const SpeakerSet& out, const SpeakerSet& in, uint32_t frames) {
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        for (const SpeakerSlot source : sideOf(slot)) {
            if (out[slot] && in[source])
                g_pHspSystem->Mix(out[slot], in[source], frames);
        }
    }
}

// The front pair comes first in slot order, so it is copied before anything is added to it.
void mix_missing_to_front(const SpeakerSet& out, const SpeakerSet& in, uint32_t frames) {
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        const float* const channel = in[slot];
        if (!channel)
            continue;
        if (out[slot]) {
            std::copy_n(channel, frames, out[slot]);
        } else if (hasSpeaker(kLeftSpeakers & ~kMaskStereo, slot)) {
            addTo(out[kFrontLeft], channel, frames);
        } else if (hasSpeaker(kRightSpeakers & ~kMaskStereo, slot)) {
            addTo(out[kFrontRight], channel, frames);
        } else {
            // The masks above leave out kMaskStereo, so a channel of that pair also comes here
            // when its own speaker is missing. addTo then skips the null target, and the other
            // front speaker gets the channel at 0.707.
            addTo(out[kFrontLeft], channel, frames, kSplitGain);
            addTo(out[kFrontRight], channel, frames, kSplitGain);
        }
    }
}

}  // namespace qvapo
