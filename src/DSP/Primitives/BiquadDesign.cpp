#include <cmath>

#include "DSP/Primitives/Biquad.h"

namespace qvapo {
namespace {

/// 1 / (2 Q) for the two pole pairs of a fourth-order Butterworth filter: Q = 0.5411 and 1.305.
constexpr std::array kButterworth4Damping{0.9240436148586213, 0.3831417624521073};

// A high-pass or high shelf is the low one mirrored about a quarter of the sample rate (z -> -z). That only
// turns signs, so one formula with a sign gives both without a difference in rounding.
constexpr float kLow = 1.0f;
constexpr float kHigh = -1.0f;

dsp_biquad_coefs passFilter(double side, double w, double damping) {
    const double r = std::sin(w) * damping;
    const double g = (1.0 - r) / (1.0 + r) + 1.0;
    const double negA1 = std::cos(w) * g;
    const double b0 = (g - side * negA1) * 0.25;
    return {.negA1 = static_cast<float>(negA1),
            .negA2 = static_cast<float>((r - 1.0) / (r + 1.0)),
            .b0 = static_cast<float>(b0),
            .b1 = static_cast<float>(side * 2.0 * b0),
            .b2 = static_cast<float>(b0)};
}

dsp_biquad2_coefs butterworth4(double side, double w) {
    return {passFilter(side, w, kButterworth4Damping[0]), passFilter(side, w, kButterworth4Damping[1])};
}

dsp_biquad_coefs shelf(float side, double w, double slope, double gainDb) {
    constexpr float kBetaSquaredWhenTooSteep = 1e-4f;  // keeps the poles just inside the unit circle

    const float a = dsp_db_to_linear(gainDb * 0.5);
    const float plus = a + 1.0f;
    const float minus = a - 1.0f;
    const auto betaSquared =
        static_cast<float>((static_cast<double>(a * a) + 1.0) / slope - static_cast<double>(minus * minus));
    const float beta = std::sqrt(betaSquared < 0.0f ? kBetaSquaredWhenTooSteep : betaSquared);
    const float betaSin = beta * static_cast<float>(std::sin(w));
    const float c = side * static_cast<float>(std::cos(w));
    const float norm = 1.0f / (plus + minus * c + betaSin);
    return {.negA1 = side * 2.0f * (minus + plus * c) * norm,
            .negA2 = -(plus + minus * c - betaSin) * norm,
            .b0 = a * (plus - minus * c + betaSin) * norm,
            .b1 = side * 2.0f * a * (minus - plus * c) * norm,
            .b2 = a * (plus - minus * c - betaSin) * norm};
}

}  // namespace

void dsp_biquad_set_passthrough(dsp_biquad_coefs& coefs) { coefs = {.b0 = 1.0f}; }

void dsp_biquad2_set_passthrough(dsp_biquad2_coefs& coefs) {
    for (dsp_biquad_coefs& section : coefs)
        dsp_biquad_set_passthrough(section);
}

void dsp_design_lowpass_biquad(dsp_biquad_coefs& coefs, double w, double q) {
    coefs = passFilter(kLow, w, 0.5 / q);
}

void dsp_design_highpass_biquad(dsp_biquad_coefs& coefs, double w, double q) {
    if (w == 0.0)
        dsp_biquad_set_passthrough(coefs);
    else
        coefs = passFilter(kHigh, w, 0.5 / q);
}

void dsp_design_butterworth4_lowpass(dsp_biquad2_coefs& coefs, double w) { coefs = butterworth4(kLow, w); }

void dsp_design_butterworth4_highpass(dsp_biquad2_coefs& coefs, double w) {
    if (w == 0.0)
        dsp_biquad2_set_passthrough(coefs);
    else
        coefs = butterworth4(kHigh, w);
}

void dsp_design_low_shelf(dsp_biquad_coefs& coefs, double w, double slope, double gainDb) {
    coefs = shelf(kLow, w, slope, gainDb);
}

void dsp_design_high_shelf(dsp_biquad_coefs& coefs, double w, double slope, double gainDb) {
    coefs = shelf(kHigh, w, slope, gainDb);
}

}  // namespace qvapo
