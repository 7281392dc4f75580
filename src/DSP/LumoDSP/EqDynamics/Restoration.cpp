/*
 * Maps a strength setting to a place between stored tunings, measures peaks and computes shelf
 * filter coefficients. Nothing here keeps signal state: the design functions return coefficients
 * for a filter run elsewhere, with the feedback terms already negated.
 */
#include "DSP/LumoDSP/EqDynamics/Restoration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

/// Where the stored tunings lie on the warped strength scale.
constexpr StrengthCurve kStoredStrengths{0.0f, 0.38f, 0.75f, 1.0f};

constexpr float kLowShelfHz = 250.0f;
constexpr float kHighShelfHz = 4400.0f;
constexpr float kHeadroom = 0.96f;

/// The coefficient of the first-order all-pass on which a shelf is built.
float allpassCoefficient(float hz, float gain, float sampleRate) {
    // The tangent makes up for the frequency warping of the bilinear transform. The corner has to
    // lie below half the sample rate and the gain above zero.
    const double warped = std::tan(std::numbers::pi * hz / sampleRate);
    const float k = static_cast<float>(warped) / std::sqrt(gain);
    return (k - 1.0f) / (k + 1.0f);
}

}  // namespace

StrengthBlend::StrengthBlend(float strength) {
    // The lower half of the control is the finer one.
    const float warped = strength <= 0.5f ? 0.8f * strength : (strength - 0.5f) * 1.2f + 0.4f;
    // The index stops at 2, so that lower_ + 1 is still a stored tuning. A strength of 0.75 warps
    // to 0.7, which gives index 1 and a fraction of 0.32 / 0.37 = 0.86.
    lower_ = warped <= kStoredStrengths[1] ? 0 : warped <= kStoredStrengths[2] ? 1 : 2;
    const float from = kStoredStrengths[lower_];
    fraction_ = std::min((warped - from) / (kStoredStrengths[lower_ + 1] - from), 1.0f);
}

float peakMagnitude(const float* samples, size_t n) {
    Float4 peaks{};
    // Samples are read in whole groups of four, so n has to be a multiple of four or the buffer
    // padded to one.
    for (size_t i = 0; i < n; i += 4) {
        const Float4 x = load4(samples + i);
        // With peaks as the second operand, a NaN sample is dropped.
        peaks = _mm_max_ps(_mm_max_ps(x, -x), peaks);
    }
    return std::max({peaks[0], peaks[1], peaks[2], peaks[3]});
}

dsp_first_order_coefs designTrebleBoost(float gain, float pole) {
    const float mean = (gain + 1.0f) * 0.5f;
    return {pole, mean - pole * (1.0f - mean), 1.0f - mean - pole * mean};
}

// Two equal first-order shelves in series, hence the squares: a gain of 1.5 becomes 2.25 at 0 Hz,
// while the top of the band stays at 1.
dsp_biquad_coefs designBassBoost(float gain, float negPole) {
    const float mean = (gain + 1.0f) * 0.5f;
    const float b0 = mean - negPole * (1.0f - mean);
    const float b1 = negPole * mean - (1.0f - mean);
    return {-2.0f * negPole, -negPole * negPole, b0 * b0, 2.0f * b0 * b1, b1 * b1};
}

dsp_biquad_coefs designFixedShelves(float lowDb, float highDb, float sampleRate) {
    const float low = dsp_db_to_linear(lowDb);
    const float high = dsp_db_to_linear(highDb);
    const float lowAllpass = allpassCoefficient(kLowShelfHz, low, sampleRate);
    const float highAllpass = allpassCoefficient(kHighShelfHz, high, sampleRate);

    // Each numerator is twice that of its shelf.
    const float low0 = (low + 1.0f) - (1.0f - low) * lowAllpass;
    const float low1 = (low + 1.0f) * lowAllpass - (1.0f - low);
    const float high0 = (1.0f - high) * highAllpass + (high + 1.0f);
    const float high1 = (high + 1.0f) * highAllpass + (1.0f - high);
    // The quarter cancels the two doubled numerators. With both shelves at 0 dB the response is a
    // flat 0.96.
    constexpr float kScale = kHeadroom / 4;
    return {.negA1 = -(lowAllpass + highAllpass),
            .negA2 = -(lowAllpass * highAllpass),
            .b0 = kScale * low0 * high0,
            .b1 = kScale * (low1 * high0 + low0 * high1),
            .b2 = kScale * low1 * high1};
}

}  // namespace qvapo
