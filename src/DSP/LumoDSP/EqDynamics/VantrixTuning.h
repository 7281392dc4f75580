#pragma once

#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/Restoration.h"
#include "DSP/Primitives/Hsp/FilterStates.h"

// The tables of CVantrix.

namespace qvapo {

/// What depends on the sample rate.
struct VantrixRate {
    uint32_t sampleRate;
    CHspIIR3State lowBand;
    CHspIIR3State highBand;
    StrengthCurve lowShelfNegPole;
    StrengthCurve highShelfPole;
};

/// Null unless the rate is 22.05, 44.1, 48, 96 or 192 kHz.
const VantrixRate* findVantrixRate(uint32_t sampleRate);

/// The values that follow from the strength.
struct VantrixTuning {
    float lowShelfNegPole = 0.0f;
    float highShelfPole = 0.0f;
    float lowDepth = 0.0f;
    float highDepth = 0.0f;
    float lowRelease = 0.0f;  ///< the share of the way down that a boost goes in one step
    float highRelease = 0.0f;
    float detectorGain = 0.0f;
    float detectorOffset = 0.0f;
    float outputLowDb = 0.0f;
    float outputHighDb = 0.0f;
};

VantrixTuning vantrixTuningFor(float strength, const VantrixRate& rate);

}  // namespace qvapo
