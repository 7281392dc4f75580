#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/Hsp/FilterStates.h"
#include "DSP/Primitives/Streaming.h"

// Moves bass between the speakers of a block, on the processing thread. The mixers collect bass in the
// caller's scratch, which holds at least a block, limit it, and add it to the output's full-range speakers
// (the front pair if it has none). They leave an output with an LFE speaker of its own alone, and so any
// stream whose mask says "all speakers" instead of naming them.

namespace qvapo {

/// Runs every channel of `format` through the state of its speaker slot. Without a mask the channels are
/// the block's first ones.
void BoostMaskedChannels(std::array<CHspBassBoostState, kSpeakerSlots>& states, const StreamFormat& format,
                         const _AUDIOBUFFER& block);

/// The crossover low-pass and the limiter that collected bass goes through.
class CBassBoostMixerBase {
public:
    /// Designs both for the rate. A crossover of 0, or of half the rate or more, leaves the last one in
    /// force, which at first is 100 Hz.
    void SetCrossover(float crossoverHz, float sampleRate);

    void clearLowpass() { lowpass_.clearHistory(); }

    /// Collects the LFE input and, if `smallSpeakers` is set, the other speakers too, low-passing the sum.
    void MixBassAllChannels(const float* lfe, const _AUDIOBUFFER& block, float* scratch, uint32_t inputMask,
                            uint32_t outputMask, uint32_t fullRangeMask, bool smallSpeakers);

protected:
    void applyLowpass(float* bass, uint32_t n);
    void limitAndAdd(float* bass, const _AUDIOBUFFER& block, uint32_t targets);

private:
    float crossoverHz_ = 100;
    CHspIIR2State lowpass_;
    CHspLimiter1State limiter_;
};

/// Sends the LFE input to the full-range speakers.
class CBassBoostMixerLFE : public CBassBoostMixerBase {
public:
    /// `lfe` is read only if `inputMask` has that speaker.
    void MixLfeToMains(const float* lfe, const _AUDIOBUFFER& block, float* scratch, uint32_t inputMask,
                       uint32_t outputMask, uint32_t fullRangeMask, bool lowpass);
};

/// Sends the bass of the small speakers to the full-range ones. The small ones keep their signal.
class CBassBoostMixerSmallSpeakers : public CBassBoostMixerBase {
public:
    void MixBassForSmallSpeakers(const _AUDIOBUFFER& block, float* scratch, uint32_t outputMask,
                                 uint32_t fullRangeMask, bool enabled);
};

}  // namespace qvapo
