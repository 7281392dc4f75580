#pragma once

#include <algorithm>

namespace qvapo {

/// The factor by which to move `pitch` so that its distance from the `average` is scaled by `variability`:
/// 1 keeps the intonation, 0 flattens it, more than 1 exaggerates it and less than 0 inverts it. At most
/// an octave either way, and 1 for an unvoiced frame, whose pitch is 0.
inline float intonationRatio(float pitch, float average, float variability) {
    if (!(pitch > 0))
        return 1.0f;

    // A voice has far less room below its average than above it.
    constexpr float kSteepestDescent = 1.5f;
    variability =
        pitch > average ? std::max(variability, -kSteepestDescent) : std::min(variability, kSteepestDescent);
    return std::clamp(((pitch - average) * variability + average) / pitch, 0.5f, 2.0f);
}

}  // namespace qvapo
