#pragma once

#include <cstddef>
#include <span>

#include "DSP/Primitives/Biquad.h"

// The sections of the equaliser core: their designs and their responses.

namespace qvapo {

/// Where a band lies, in radians per sample, with the functions of that which designs and responses need.
struct eq_geometry {
    float omega = 0.0f;
    float omegaB = 0.0f;  ///< the width
    float cosOmega = 0.0f;
    float cos2Omega = 0.0f;
    float sinOmega = 0.0f;
    float sin2Omega = 0.0f;
    float tanHalfWidth = 0.0f;

    void setCentre(float radians);

    /// A width is held below half the sample rate, beyond which a section would be unstable.
    void setWidth(float radians);
};

/// The shelves turn a band's width into a corner and a slope: the wider, the further in and the gentler.
dsp_biquad_coefs eq_design_low_shelf(const eq_geometry& band, float gainDb);
dsp_biquad_coefs eq_design_high_shelf(const eq_geometry& band, float gainDb);

/// The width lies between the two frequencies that get half of the gain in dB.
dsp_biquad_coefs eq_design_peak(const eq_geometry& band, float gainDb);

/// out[i] = the section's squared magnitude at the centre of bands[i], for i from `first` up to `end`.
void eq_magnitude_response(float* out, const dsp_biquad_coefs& section, size_t first, size_t end,
                           const eq_geometry* bands);

/// The gain of a cascade at half the sample rate.
float eq_gain_at_nyquist(std::span<const dsp_biquad_coefs> sections);

/// The same section with `gain` times its output.
void eq_copy_scaled_section(dsp_biquad_coefs& out, const dsp_biquad_coefs& in, float gain);

}  // namespace qvapo
