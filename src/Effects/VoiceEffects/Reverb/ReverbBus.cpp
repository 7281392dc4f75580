/*
 * Folds a stream's speakers into the one-channel send of the reverb and spreads the four wet
 * channels back over them. Both directions add to what the target already holds, so the caller
 * prepares the send. On return, each speaker's share is either a wet channel itself or a sum built
 * in `scratch`, which is reused from speaker to speaker.
 */
#include "Effects/VoiceEffects/Reverb/ReverbBus.h"

#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

/// What a speaker gets of the four reverb channels; null for nothing.
const float* shareOf(size_t slot, uint32_t mask, const SpeakerSet& wet, float* scratch, uint32_t frames) {
    // Two unrelated signals at the power of one.
    const auto sumInto = [&](float* out, const float* a, const float* b) {
        g_pHspSystem->SumMinus3dB(out, a, b, frames);
        return out;
    };
    const auto left = [&](float* out) { return sumInto(out, wet[kFrontLeft], wet[kBackLeft]); };
    const auto right = [&](float* out) { return sumInto(out, wet[kFrontRight], wet[kBackRight]); };

    switch (slot) {
        case kFrontLeft: return mask == kMaskStereo ? left(scratch) : wet[slot];
        case kFrontRight: return mask == kMaskStereo ? right(scratch) : wet[slot];
        case kFrontCentre:
            // Both sides are folded in place, as `scratch` can hold only the final sum. Each wet
            // channel passes two -3 dB sums and so arrives at about half its amplitude.
            return mask == kMaskMono ? sumInto(scratch, left(wet[kFrontLeft]), right(wet[kFrontRight]))
                                     : sumInto(scratch, wet[kFrontLeft], wet[kFrontRight]);
        case kBackLeft:
        case kBackRight: return wet[slot];
        case kBackCentre: return sumInto(scratch, wet[kBackLeft], wet[kBackRight]);
        case kSideLeft: return left(scratch);
        case kSideRight: return right(scratch);
        default: return nullptr;
    }
}

}  // namespace

void mixReverbSend(float* send, const SpeakerSet& speakers, uint32_t frames) {
    for (const float* samples : speakers) {
        if (samples)
            g_pHspSystem->Mix(send, samples, frames);
    }
}

void mixReverbReturn(const SpeakerSet& speakers, uint32_t mask, const SpeakerSet& wet, float gain,
                     float* scratch, uint32_t frames) {
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        // The share is mixed in before the next slot overwrites `scratch`.
        if (const float* share = speakers[slot] ? shareOf(slot, mask, wet, scratch, frames) : nullptr)
            g_pHspSystem->MixScaled(speakers[slot], share, frames, gain);
    }
}

}  // namespace qvapo
