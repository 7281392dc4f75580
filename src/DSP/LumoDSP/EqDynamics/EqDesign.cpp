#include "DSP/LumoDSP/EqDynamics/EqDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvapo {
namespace {

/// At pi the poles reach the unit circle, and beyond it they leave it.
constexpr double kJustBelowPi = 0.995 * std::numbers::pi;

// A shelf has its steepest slope at a relative width of an octave, and almost none at its widest.
constexpr double kOctaveWidth = 0.707;
constexpr double kSlopeAtOctaveWidth = 1.4;
constexpr double kWidestLowShelf = 4.172;
constexpr double kWidestHighShelf = 1.4;

/// Close to 0 Hz or to half the rate, rounding can put a pole outside the unit circle. This moves such a
/// pole back by the least amount, and leaves every other `negA1` as it is.
float stableNegA1(float negA1, float negA2) {
    const auto limit = static_cast<float>(1.0 - negA2 - std::numeric_limits<float>::epsilon());
    return std::clamp(negA1, -limit, limit);
}

}  // namespace

void eq_geometry::setCentre(float radians) {
    omega = radians;
    cosOmega = std::cos(omega);
    cos2Omega = std::cos(2.0f * omega);
    sinOmega = std::sin(omega);
    sin2Omega = std::sin(2.0f * omega);
}

void eq_geometry::setWidth(float radians) {
    omegaB = std::min(radians, static_cast<float>(kJustBelowPi));
    tanHalfWidth = std::tan(0.5f * omegaB);
}

dsp_biquad_coefs eq_design_low_shelf(const eq_geometry& band, float gainDb) {
    constexpr double kSlopePerWidth = 0.4;
    const double omega = band.omega;
    const double width = std::min<double>(kWidestLowShelf * omega, band.omegaB);
    const double corner = omega + width * 2.0 / 3.0;
    const double slope = kSlopeAtOctaveWidth - (width / omega - kOctaveWidth) * kSlopePerWidth;
    dsp_biquad_coefs section;
    dsp_design_low_shelf(section, std::min(corner, kJustBelowPi), slope, gainDb);
    section.negA1 = stableNegA1(section.negA1, section.negA2);
    return section;
}

dsp_biquad_coefs eq_design_high_shelf(const eq_geometry& band, float gainDb) {
    constexpr float kWidthScale = 1.365f;
    constexpr double kWidthOffset = 0.05955936;
    constexpr double kCornerPerWidth = 0.45;
    const double omega = band.omega;
    const double width =
        static_cast<float>(std::min(kWidthScale * band.omegaB - kWidthOffset, kWidestHighShelf * omega));
    const double relativeWidth = width / omega;
    const double slope =
        kSlopeAtOctaveWidth - ((relativeWidth - kOctaveWidth) + relativeWidth - kOctaveWidth);
    dsp_biquad_coefs section;
    dsp_design_high_shelf(section, std::min(omega - kCornerPerWidth * width, kJustBelowPi), slope, gainDb);
    section.negA1 = stableNegA1(section.negA1, section.negA2);
    return section;
}

// Half the sum of the input and an all-pass of it is a notch; half their difference is the band to scale.
dsp_biquad_coefs eq_design_peak(const eq_geometry& band, float gainDb) {
    const float gain = dsp_db_to_linear(gainDb);
    const float t = band.tanHalfWidth / std::sqrt(gain);
    const float a = (t - 1.0f) / (t + 1.0f);
    const float negA1 = stableNegA1((1.0f - a) * band.cosOmega, a);
    return {.negA1 = negA1,
            .negA2 = a,
            .b0 = ((1.0f + gain) - (1.0f - gain) * a) * 0.5f,
            .b1 = -negA1,
            .b2 = ((1.0f - gain) - (1.0f + gain) * a) * 0.5f};
}

void eq_magnitude_response(float* out, const dsp_biquad_coefs& section, size_t first, size_t end,
                           const eq_geometry* bands) {
    const auto [negA1, negA2, b0, b1, b2] = section;
    const auto norm = [](float re, float im) { return re * re + im * im; };
    for (size_t i = first; i < end; ++i) {
        const eq_geometry& at = bands[i];
        const float zeros =
            norm(b0 + b1 * at.cosOmega + b2 * at.cos2Omega, b1 * at.sinOmega + b2 * at.sin2Omega);
        const float poles = norm(1.0f - negA1 * at.cosOmega - negA2 * at.cos2Omega,
                                 -negA1 * at.sinOmega - negA2 * at.sin2Omega);
        out[i] = poles == 0.0f ? 0.0f : zeros / poles;
    }
}

float eq_gain_at_nyquist(std::span<const dsp_biquad_coefs> sections) {
    constexpr float kRoundingNoise = 1e-5f;
    float gain = 1.0f;
    for (const dsp_biquad_coefs& s : sections) {
        // A peak right at half the rate has a pole and a zero there, which leave 0 / 0 for its gain of 1.
        if (const float poles = 1.0f + s.negA1 - s.negA2; poles > kRoundingNoise)
            gain *= (s.b0 - s.b1 + s.b2) / poles;
    }
    return gain;
}

void eq_copy_scaled_section(dsp_biquad_coefs& out, const dsp_biquad_coefs& in, float gain) {
    out = {in.negA1, in.negA2, in.b0 * gain, in.b1 * gain, in.b2 * gain};
}

}  // namespace qvapo
