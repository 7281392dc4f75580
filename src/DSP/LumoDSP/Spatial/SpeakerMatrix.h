#pragma once

#include "DSP/LumoDSP/Spatial/LayoutMixes.h"

// A fixed matrix between any two speaker layouts. It has no state and does not depend on the sample rate.

namespace qvapo {

/// The gains with which the speakers that only the output has are filled from their neighbours.
struct SpeakerFill {
    float front = 1;
    float rear = 1;
    float frontCentre = 1;  ///< on the sum of a pair; serves the top centre too
    float backCentre = 1;
    bool topStandsIn = true;  ///< whether a top centre input counts as a neighbour that was found

    /// For a surround level in percent: up to 100 it raises the rear, and below 0 it lowers the front.
    static SpeakerFill forLevel(int32_t percent);

    /// Plain copies, and centres at -3 dB.
    static SpeakerFill unity();
};

/// Passes the speakers that both sides have at `sharedGain`, and folds those that the output lacks into
/// their neighbours. The LFE channel is never folded. The output must start out silent.
void passAndFoldSpeakers(const LayoutBlock& block, float sharedGain);

/// Then fills the speakers that the input lacks, except for the LFE.
void fillSpeakers(const LayoutBlock& block, const SpeakerFill& fill);

}  // namespace qvapo
