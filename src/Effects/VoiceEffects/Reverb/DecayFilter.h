#pragma once

#include <cstdint>

#include "Effects/VoiceEffects/Reverb/ReverbKernels.h"
#include "Effects/VoiceEffects/Reverb/ReverbParams.h"

namespace qvapo {

/// A low and a high shelf: `lowRatio` near 0 Hz, about 1 between the two references and about `highRatio`
/// near half the rate. Leaves the gain as it is.
void DesignDecayFilter(ReverbFilterCoeffs& coeffs, float lowRatio, float lowHz, float highRatio, float highHz,
                       float sampleRate);

/// The losses that give a room its three decay times.
class DecayLaw {
public:
    DecayLaw(const ReverbRoom& room, float sampleRate);

    /// What is left of the middle frequencies after so many samples.
    float gainAfter(float samples) const;

    /// The filter for a loop of so many samples. At no frequency is its gain 1 or more.
    ReverbFilterCoeffs filterFor(float samples) const;

private:
    float sampleRate_;
    float lowHz_;
    float highHz_;
    float timeConstant_;  ///< the samples in which the level falls to 1/e

    // How much more slowly than the middle each band falls, in nepers a sample.
    float lowSlope_;
    float highSlope_;
};

}  // namespace qvapo
