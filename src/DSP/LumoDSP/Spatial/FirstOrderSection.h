#pragma once

#include <cmath>
#include <numbers>

namespace qvapo {

/// The filter (c0 + c1 z^-1) / (1 + a z^-1). Its state is one float that the caller keeps, so that one
/// design serves several channels and a loop can hold the states in registers.
struct FirstOrderSection {
    float c0 = 1;
    float c1 = 0;
    float a = 0;

    float step(float x, float& state) const {
        const float y = c0 * x + state;
        state = c1 * x - a * y;
        return y;
    }

    /// A bilinear low-pass without pre-warping. `w` is in radians per sample.
    static FirstOrderSection lowpass(float w) { return {w / (w + 2), w / (w + 2), (w - 2) / (w + 2)}; }

    /// A shelf from gain 1 at DC to `nyquistGain`, with its slope around `w` radians per sample.
    static FirstOrderSection highShelf(float w, float nyquistGain) {
        constexpr float kWidthOctaves = std::numbers::sqrt2_v<float>;
        const float sine = std::sin(w);
        const float alpha = sine * std::sinh(std::numbers::ln2_v<float> / 2 * kWidthOctaves * w / sine);
        const float corner = alpha * nyquistGain / std::sqrt(nyquistGain);
        const float pole = (1 - corner) / (1 + corner);
        const float mean = (nyquistGain + 1) / 2;
        const float depth = (1 - nyquistGain) / 2;
        return {mean - pole * depth, depth - pole * mean, -pole};
    }
};

}  // namespace qvapo
