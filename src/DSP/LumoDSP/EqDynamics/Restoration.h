#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "DSP/Primitives/Biquad.h"

// What the two dynamic-restoration effects have in common: how a strength chooses among four stored tunings,
// the rules of onset detection, and the designs of their shelves. The tunings themselves differ.

namespace qvapo {

/// One tuning value at the four stored strengths.
using StrengthCurve = std::array<float, 4>;

/// Reads curves at a strength from 0 to 1.
class StrengthBlend {
public:
    explicit StrengthBlend(float strength);

    float operator()(const StrengthCurve& curve) const {
        return (1.0f - fraction_) * curve[lower_] + fraction_ * curve[lower_ + 1];
    }

private:
    size_t lower_;
    float fraction_;
};

// ---- Onsets. A band's level is the weighted fourth root of its magnitudes over the envelope of the mid
// signal.

inline constexpr float kFrontPairGain = 0.75f;  ///< from left plus right to the mid signal
inline constexpr float kLowBandWeight = 0.7f;
inline constexpr float kHighBandWeight = 1.3f;
inline constexpr float kMaxOnsetBoost = 0.5f;

/// The least envelope, which keeps faint noise from counting as onsets.
inline constexpr float kEnvelopeFloor = 0.03f;

/// `n` is a multiple of 4.
float peakMagnitude(const float* samples, size_t n);

/// The envelope after 128 frames with this peak.
constexpr float followPeak(float envelope, float peak) {
    constexpr float kAttack = 0.01f;
    constexpr float kRelease = 0.001f;
    return std::max(kEnvelopeFloor, envelope + (peak - envelope) * (peak > envelope ? kAttack : kRelease));
}

/// How far a level stands out from the recent ones; 0 if it does not.
constexpr float onsetRise(float level, float recentLevel, float threshold) {
    return std::max(0.0f, level - 0.8f * recentLevel - threshold);
}

/// A boost rises at once, and falls by the share `release` of the way.
constexpr float releaseBoost(float held, float boost, float release) {
    constexpr float kNegligible = 1e-10f;
    if (boost >= held)
        return boost;
    const float released = release * boost + (1.0f - release) * held;
    return released < kNegligible ? 0.0f : released;
}

// ---- Shelves

/// A first-order shelf with gain 1 at DC and `gain` at the Nyquist frequency. Its pole lies at `pole`.
dsp_first_order_coefs designTrebleBoost(float gain, float pole);

/// Two equal first-order shelves, each with `gain` at DC and gain 1 at the Nyquist frequency. Their pole lies
/// at -`negPole`.
dsp_biquad_coefs designBassBoost(float gain, float negPole);

/// The fixed equaliser: first-order shelves at 250 Hz and 4.4 kHz, and a headroom gain of 0.96.
dsp_biquad_coefs designFixedShelves(float lowDb, float highDb, float sampleRate);

}  // namespace qvapo
