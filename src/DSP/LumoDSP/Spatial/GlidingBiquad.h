#pragma once

#include <cstddef>
#include <numbers>

#include "DSP/Primitives/Biquad.h"

namespace qvapo {

inline constexpr dsp_biquad_coefs kPassThrough{.b0 = 1.0f};

/// The coefficients of a biquad on their way to a new design. Several channels may share them.
struct GlidingBiquad {
    dsp_biquad_coefs current;
    dsp_biquad_coefs step;  ///< per sample
    dsp_biquad_coefs target;

    /// `glide` is one over the samples that the way takes; `w` is in radians per sample.
    void aimAt(const dsp_biquad_coefs& design, float glide) {
        target = design;
        dsp_biquad_ramp_step(step, target, current, glide);
    }
    void aimAtLowpass(float w, float glide) { aimAt(butterworth(dsp_design_lowpass_biquad, w), glide); }
    void aimAtHighpass(float w, float glide) { aimAt(butterworth(dsp_design_highpass_biquad, w), glide); }

    void advance(size_t frames) { dsp_biquad_ramp_advance(current, step, frames); }
    void finishGlide() { current = target; }

    void process(float* out, const float* in, dsp_biquad_state& state, size_t n, bool gliding) const {
        if (gliding)
            dsp_biquad_process_ramped(out, in, current, step, state, n);
        else
            dsp_biquad_process(out, in, current, state, n);
    }

    /// Two equal sections in series, in place.
    void processTwice(float* samples, dsp_biquad2_state& states, size_t n, bool gliding) const {
        if (!gliding)
            return dsp_biquad_cascade2_process(samples, samples, {current, current}, states, n);
        for (dsp_biquad_state& state : states)
            process(samples, samples, state, n, true);
    }

private:
    template <class Design>
    static dsp_biquad_coefs butterworth(Design design, float w) {
        dsp_biquad_coefs coefs;
        design(coefs, w, std::numbers::sqrt2 / 2);
        return coefs;
    }
};

}  // namespace qvapo
