#pragma once

#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/Float4.h"

// The arithmetic of a fixed second-order section, for one section or for four side by side. A section
// mostly waits for its own feedback, so the other lanes come almost free, and each rounds as it would alone.

namespace qvapo {

inline constexpr float kBiquadDenormalGuard = 1e-10f;

/// One sample through a section. The grouping of the additions decides the rounding, and so is part of
/// the sound.
template <class Coefs, class State, class Sample>
[[gnu::always_inline]] inline Sample biquadTick(const Coefs& c, State& s, Sample input) {
    const Sample x = input + kBiquadDenormalGuard;
    const Sample recent = c.negA1 * s.y1 + (c.b0 * x + c.b1 * s.x1);
    const Sample older = (c.negA2 * s.y2 + kBiquadDenormalGuard) + c.b2 * s.x2;
    s = {.x2 = s.x1, .x1 = x, .y2 = s.y1, .y1 = recent + older};
    return s.y1;
}

/// The coefficients of four sections, one in each lane.
struct BiquadCoefs4 {
    Float4 negA1, negA2, b0, b1, b2;

    static BiquadCoefs4 of(const dsp_biquad_coefs& a, const dsp_biquad_coefs& b, const dsp_biquad_coefs& c,
                           const dsp_biquad_coefs& d) {
        const auto lanes = [&](float dsp_biquad_coefs::*f) { return Float4{a.*f, b.*f, c.*f, d.*f}; };
        return {lanes(&dsp_biquad_coefs::negA1), lanes(&dsp_biquad_coefs::negA2),
                lanes(&dsp_biquad_coefs::b0), lanes(&dsp_biquad_coefs::b1), lanes(&dsp_biquad_coefs::b2)};
    }
};

/// Their histories.
struct BiquadState4 {
    Float4 x2, x1, y2, y1;

    static BiquadState4 of(const dsp_biquad_state& a, const dsp_biquad_state& b, const dsp_biquad_state& c,
                           const dsp_biquad_state& d) {
        const auto lanes = [&](float dsp_biquad_state::*f) { return Float4{a.*f, b.*f, c.*f, d.*f}; };
        return {lanes(&dsp_biquad_state::x2), lanes(&dsp_biquad_state::x1), lanes(&dsp_biquad_state::y2),
                lanes(&dsp_biquad_state::y1)};
    }

    dsp_biquad_state lane(size_t i) const { return {x2[i], x1[i], y2[i], y1[i]}; }
};

}  // namespace qvapo
