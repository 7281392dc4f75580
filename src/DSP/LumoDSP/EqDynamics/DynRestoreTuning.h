#pragma once

#include <cstdint>

#include "DSP/Primitives/Biquad.h"

// The tables of the dynamic-restoration core. A rate without tables of its own takes those of 44.1 kHz.

namespace qvapo {

/// The values that follow from the strength.
struct dyn_restore_tuning {
    float makeUpGain = 0.0f;
    float lowShelfNegPole = 0.0f;
    float highShelfPole = 0.0f;
    float lowBoostScale = 0.0f;
    float highBoostScale = 0.0f;
    float lowRelease = 0.0f;  ///< the share of the way down that a boost goes in one analysis cycle
    float highRelease = 0.0f;
    float detectionGain = 0.0f;
    float detectionThreshold = 0.0f;
    float surroundLowDb = 0.0f;
    float surroundHighDb = 0.0f;
};

dyn_restore_tuning dyn_restore_tuning_for(float strength, uint32_t sampleRate);

struct dyn_restore_detector_filters {
    dsp_biquad_coefs low;  ///< runs on every second sample
    dsp_biquad_coefs high;
};

const dyn_restore_detector_filters& dyn_restore_detectors_for(uint32_t sampleRate);

}  // namespace qvapo
