#pragma once

#include <cstdint>

#include "DSP/Primitives/Biquad.h"

namespace qvapo {

/// What the volume leveller needs to know about a sample rate.
struct leveller_rate {
    uint32_t sampleRate;
    uint32_t analysisFrames;
    uint32_t delayFrames;
    float highBandGain;             ///< the output filter's gain at the top, for the bands above it
    dsp_biquad_coefs preFilter;     ///< the high-pass of the ITU-R BS.1770 K-weighting
    dsp_biquad_coefs outputFilter;  ///< the quiet variant's loudness contour; it inverts the polarity
};

/// A rate without a row of its own gets that of 48 kHz.
const leveller_rate& leveller_rate_for(uint32_t sampleRate);

}  // namespace qvapo
