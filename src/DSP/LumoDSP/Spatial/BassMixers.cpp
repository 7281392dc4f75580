/*
 * Folds the LFE input and the bass of small speakers into the full-range speakers of a block, in
 * place, and runs a bass boost per speaker. Each mix first decides from the masks whether it
 * applies, then fills the scratch, low-passes it if asked, limits it and adds it to the targets.
 * Low-pass and limiter carry their state from block to block within one mixer, so a mixer belongs
 * to one stream, and SetCrossover() comes before its first mix.
 */
#include "DSP/LumoDSP/Spatial/BassMixers.h"

#include <algorithm>

#include "DSP/LumoDSP/Spatial/BassLevels.h"
#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

constexpr float kLimiterAttackMs = 10;
constexpr float kLimiterReleaseMs = 50;
constexpr float kLimiterThreshold = 0.17782794f;  // -15 dB

bool wantsBassMix(uint32_t outputMask, uint32_t inputMask = 0) {
    return !hasSpeaker(outputMask, kLowFrequency) && ((outputMask | inputMask) & kMaskAllSpeakers) == 0;
}

uint32_t targetsOf(uint32_t outputMask, uint32_t fullRangeMask) {
    // An output of 0x33 with a full-range mask of 0x3 gives 0x3. With 0x4 nothing is left and the
    // front pair stands in, even if the output does not name it; limitAndAdd() skips absent
    // channels.
    const uint32_t fullRange = outputMask & fullRangeMask;
    return fullRange != 0 ? fullRange : kMaskStereo;
}

void collectSmallSpeakers(float* bass, const _AUDIOBUFFER& block, uint32_t smallMask) {
    forEachSpeaker(smallMask, [&](size_t slot) {
        if (block.channels[slot])
            g_pHspSystem->MixScaled(bass, block.channels[slot], block.frames, kSmallSpeakerGain);
    });
}

/// Starts `bass` from the LFE input. False, and silence, if there is none.
bool collectLfe(float* bass, const float* lfe, uint32_t inputMask, uint32_t n) {
    const bool present = hasSpeaker(inputMask, kLowFrequency);
    if (present)
        g_pHspSystem->Scale(bass, lfe, n, kLfeInputGain);
    else
        std::fill_n(bass, n, 0.0f);
    return present;
}

}  // namespace

void BoostMaskedChannels(std::array<CHspBassBoostState, kSpeakerSlots>& states, const StreamFormat& format,
                         const _AUDIOBUFFER& block) {
    // A mask with only the all-speakers bit counts as no mask.
    const uint32_t named = format.channelMask & ~kMaskAllSpeakers;
    forEachSpeaker(named != 0 ? named : firstSpeakers(~0u, format.channels), [&](size_t slot) {
        if (block.channels[slot])
            g_pHspSystem->ProcessBassBoost(block.channels[slot], block.frames, states[slot]);
    });
}

void CBassBoostMixerBase::SetCrossover(float crossoverHz, float sampleRate) {
    const auto usable = [&](float hz) { return hz > 0 && hz < sampleRate / 2; };
    limiter_.SetParams(kLimiterAttackMs, kLimiterReleaseMs, kLimiterThreshold, sampleRate);
    if (usable(crossoverHz))
        crossoverHz_ = crossoverHz;
    // Tested again because the rate may have changed: 9000 Hz kept from a rate of 48000 is too
    // high at 16000, and the low-pass then keeps its old coefficients.
    if (usable(crossoverHz_))
        lowpass_.SetNegatedLowpass(crossoverHz_ / sampleRate);
}

void CBassBoostMixerBase::applyLowpass(float* bass, uint32_t n) {
    g_pHspSystem->ProcessIIR2InPlace(bass, n, lowpass_);
}

void CBassBoostMixerBase::limitAndAdd(float* bass, const _AUDIOBUFFER& block, uint32_t targets) {
    // The threshold applies to the level before the output gain, and the targets all get the same
    // limited signal.
    g_pHspSystem->PeakLimit(bass, block.frames, limiter_);
    g_pHspSystem->ScaleInPlace(bass, block.frames, kBassOutputGain);
    forEachSpeaker(targets, [&](size_t slot) {
        if (block.channels[slot])
            g_pHspSystem->Mix(block.channels[slot], bass, block.frames);
    });
}

void CBassBoostMixerBase::MixBassAllChannels(const float* lfe, const _AUDIOBUFFER& block, float* scratch,
                                             uint32_t inputMask, uint32_t outputMask, uint32_t fullRangeMask,
                                             bool smallSpeakers) {
    if (!wantsBassMix(outputMask, inputMask))
        return;
    const uint32_t targets = targetsOf(outputMask, fullRangeMask);
    // Never overlaps the targets, so no speaker gets its own signal added back.
    const uint32_t smallMask = outputMask & ~targets;
    // collectLfe() has to run first, since it also fills the scratch. There is nothing to do only
    // if both the LFE input and the small speakers are missing.
    if (!collectLfe(scratch, lfe, inputMask, block.frames) && (!smallSpeakers || smallMask == 0))
        return;
    if (smallSpeakers) {
        collectSmallSpeakers(scratch, block, smallMask);
        // The LFE input is filtered together with the small speakers; with `smallSpeakers` off it
        // goes on unfiltered.
        applyLowpass(scratch, block.frames);
    }
    limitAndAdd(scratch, block, targets);
}

void CBassBoostMixerLFE::MixLfeToMains(const float* lfe, const _AUDIOBUFFER& block, float* scratch,
                                       uint32_t inputMask, uint32_t outputMask, uint32_t fullRangeMask,
                                       bool lowpass) {
    if (!wantsBassMix(outputMask, inputMask))
        return;
    // With the low-pass on, silence still goes through when there is no LFE input, so the filter's
    // tail from earlier blocks fades out instead of breaking off.
    if (!collectLfe(scratch, lfe, inputMask, block.frames) && !lowpass)
        return;
    if (lowpass)
        applyLowpass(scratch, block.frames);
    limitAndAdd(scratch, block, targetsOf(outputMask, fullRangeMask));
}

void CBassBoostMixerSmallSpeakers::MixBassForSmallSpeakers(const _AUDIOBUFFER& block, float* scratch,
                                                           uint32_t outputMask, uint32_t fullRangeMask,
                                                           bool enabled) {
    const uint32_t targets = targetsOf(outputMask, fullRangeMask);
    const uint32_t smallMask = outputMask & ~targets;
    if (!enabled || !wantsBassMix(outputMask) || smallMask == 0)
        return;
    // No LFE input starts the sum here, and collectSmallSpeakers() only adds, so old scratch
    // contents would be heard.
    std::fill_n(scratch, block.frames, 0.0f);
    collectSmallSpeakers(scratch, block, smallMask);
    applyLowpass(scratch, block.frames);
    limitAndAdd(scratch, block, targets);
}

}  // namespace qvapo
