#pragma once

#include <cmath>
#include <cstddef>

// Phase arithmetic of the direction-finding beam former. Phases are in half-turns: 1 is pi radians.

namespace qvapo {

/// The angle of x + jy; 0 for the origin.
inline float micbeam_plus_atan2(float y, float x) {
    // atan(t) / pi for t from -1 to 1
    const auto polynomial = [](float t) {
        const float t2 = t * t;
        float sum = 0.0021682610f;
        for (const float c :
             {-0.010696555f, 0.025345001f, -0.042123035f, 0.063050233f, -0.10605247f, 0.31830865f})
            sum = sum * t2 + c;
        return t * sum;
    };
    const float side = y >= 0 ? 1.0f : -1.0f;
    if (std::abs(y) > std::abs(x))
        return 0.5f * side - polynomial(x / y);
    return x == 0 ? 0.0f : polynomial(y / x) + (x >= 0 ? 0.0f : side);
}

/// Into (-1, 1].
inline float micbeam_plus_wrap_phase(float phase) { return phase - 2 * std::ceil((phase - 1) / 2); }

/// How far apart two phases are on the circle, from 0 to 1.
inline float phaseDistance(float a, float b) {
    constexpr float kRounder = 0x1.8p24f;  // adding it rounds to an even number, without a branch or a call
    const float difference = a - b;
    return std::abs(difference - ((difference + kRounder) - kRounder));
}

inline void micbeam_plus_rotate(float& re, float& im, float cosine, float sine) {
    const float rotatedRe = re * cosine - im * sine;
    im = re * sine + im * cosine;
    re = rotatedRe;
}

/// Rotates each phasor by a common angle and then by its own, and moves its phase on by both.
inline void micbeam_plus_rotate_accumulate(float* re, float* im, const float* cosines, const float* sines,
                                           float* phases, const float* phaseSteps, float cosine, float sine,
                                           float increment, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        micbeam_plus_rotate(re[i], im[i], cosine, sine);
        micbeam_plus_rotate(re[i], im[i], cosines[i], sines[i]);
        phases[i] = micbeam_plus_wrap_phase(phaseSteps[i] + phases[i] + increment);
    }
}

}  // namespace qvapo
