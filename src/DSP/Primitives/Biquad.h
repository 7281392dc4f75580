#pragma once

#include <array>
#include <cstddef>
#include <numbers>

#include "DSP/Primitives/Kernels.h"

// The filter kernels of the cores and the designs that go with them; the rules of Kernels.h hold here too.
//
// The fixed sections add 1e-10 to their input and to their output. That keeps silence from decaying into
// denormal numbers without any help from the processor's flush-to-zero mode.

namespace qvapo {

/// y[n] = negA1 y[n-1] + negA2 y[n-2] + b0 x[n] + b1 x[n-1] + b2 x[n-2].
struct dsp_biquad_coefs {
    float negA1 = 0.0f;
    float negA2 = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;

    bool operator==(const dsp_biquad_coefs&) const = default;
};

/// The history of a direct-form-I section, at rest when zero. It stays valid across a change of design.
struct dsp_biquad_state {
    float x2 = 0.0f;
    float x1 = 0.0f;
    float y2 = 0.0f;
    float y1 = 0.0f;
};

/// Two sections in series.
using dsp_biquad2_coefs = std::array<dsp_biquad_coefs, 2>;
using dsp_biquad2_state = std::array<dsp_biquad_state, 2>;

/// The factors of y[n-1], x[n] and x[n-1]. An array, so that dsp_accumulate_times_count() can glide it.
using dsp_first_order_coefs = std::array<float, 3>;

struct dsp_first_order_state {
    float x1 = 0.0f;
    float y1 = 0.0f;
};

/// The past inputs of an FIR, newest at the cursor. dsp_delay_line_init() sets it up over a zeroed buffer.
using dsp_fir_history = dsp_delay_line;

// ---- Filtering

void dsp_biquad_process(float* out, const float* in, const dsp_biquad_coefs& coefs, dsp_biquad_state& state,
                        size_t n);

/// For interleaved channels; the strides count floats.
void dsp_biquad_process_strided(float* out, const float* in, const dsp_biquad_coefs& coefs,
                                dsp_biquad_state& state, size_t n, size_t outStride, size_t inStride);

/// Gives the samples of two calls of dsp_biquad_process() in little more than the time of one.
void dsp_biquad_cascade2_process(float* out, const float* in, const dsp_biquad2_coefs& coefs,
                                 dsp_biquad2_state& states, size_t n);

void dsp_first_order_process(float* out, const float* in, const dsp_first_order_coefs& coefs,
                             dsp_first_order_state& state, size_t n);

/// y[n] = the sum of coefs[k] x[n-k] for k = 0 to `taps`, which is also the length of the history.
void dsp_fir_process_circular(float* out, const float* in, const float* coefs, dsp_fir_history& history,
                              size_t taps, size_t n);

// ---- Gliding to a new design over n samples: take the step with scale 1/n, process, then advance.

/// step = (target - current) * scale. Returns `step`.
dsp_biquad_coefs& dsp_biquad_ramp_step(dsp_biquad_coefs& step, const dsp_biquad_coefs& target,
                                       const dsp_biquad_coefs& current, float scale);

/// A section whose coefficients move by `step` after each sample. It adds no offsets.
void dsp_biquad_process_ramped(float* out, const float* in, const dsp_biquad_coefs& coefs,
                               const dsp_biquad_coefs& step, dsp_biquad_state& state, size_t n);

/// coefs += n * step.
void dsp_biquad_ramp_advance(dsp_biquad_coefs& coefs, const dsp_biquad_coefs& step, size_t n);

// ---- Pairs of chains, each of `sections` sections (at least one always runs)

/// Filters the two channels of n interleaved frames, then mid = (L + R) / 2 and side = (L - R) / 2. If both
/// outputs are one buffer, it receives mid. `scratch` holds n floats.
void dsp_filter_stereo_to_mid_side(float* mid, float* side, const float* stereo, float* scratch,
                                   const dsp_biquad_coefs* leftCoefs, const dsp_biquad_coefs* rightCoefs,
                                   dsp_biquad_state* leftStates, dsp_biquad_state* rightStates,
                                   size_t sections, size_t n);

/// Writes n interleaved frames: left is the filtered a + b, right the filtered a - b. `scratch` holds 2n
/// floats.
void dsp_filter_mid_side_to_stereo(float* stereo, const float* a, const float* b, float* scratch,
                                   const dsp_biquad_coefs* sumCoefs, const dsp_biquad_coefs* differenceCoefs,
                                   dsp_biquad_state* sumStates, dsp_biquad_state* differenceStates,
                                   size_t sections, size_t n);

// ---- Designs. `w` is in radians per sample: 2 pi f / rate. A high-pass at w = 0 is a pass-through.

void dsp_biquad_set_passthrough(dsp_biquad_coefs& coefs);
void dsp_biquad2_set_passthrough(dsp_biquad2_coefs& coefs);

void dsp_design_lowpass_biquad(dsp_biquad_coefs& coefs, double w, double q);
void dsp_design_highpass_biquad(dsp_biquad_coefs& coefs, double w, double q);

void dsp_design_butterworth4_lowpass(dsp_biquad2_coefs& coefs, double w);
void dsp_design_butterworth4_highpass(dsp_biquad2_coefs& coefs, double w);

/// Half of the gain is reached at `w`. A slope of 1 is the steepest that does not overshoot.
void dsp_design_low_shelf(dsp_biquad_coefs& coefs, double w, double slope, double gainDb);
void dsp_design_high_shelf(dsp_biquad_coefs& coefs, double w, double slope, double gainDb);

/// A frequency as the design functions take it.
constexpr double dsp_radians_per_sample(double hz, double sampleRate) {
    return 2 * std::numbers::pi * hz / sampleRate;
}

}  // namespace qvapo
