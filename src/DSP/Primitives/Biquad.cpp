#include "DSP/Primitives/Biquad.h"

#include <algorithm>
#include <functional>

namespace qvapo {
namespace {

constexpr float kDenormalGuard = 1e-10f;

float remember(dsp_biquad_state& s, float x, float y) {
    s = {.x2 = s.x1, .x1 = x, .y2 = s.y1, .y1 = y};
    return y;
}

/// The grouping of the additions decides the rounding, and so is part of the sound.
float tick(const dsp_biquad_coefs& c, dsp_biquad_state& s, float input) {
    const float x = input + kDenormalGuard;
    const float recent = c.negA1 * s.y1 + (c.b0 * x + c.b1 * s.x1);
    const float older = (c.negA2 * s.y2 + kDenormalGuard) + c.b2 * s.x2;
    return remember(s, x, recent + older);
}

template <class Combine>
dsp_biquad_coefs combine(const dsp_biquad_coefs& a, const dsp_biquad_coefs& b, Combine f) {
    return {f(a.negA1, b.negA1), f(a.negA2, b.negA2), f(a.b0, b.b0), f(a.b1, b.b1), f(a.b2, b.b2)};
}

}  // namespace

void dsp_biquad_process(float* out, const float* in, const dsp_biquad_coefs& coefs, dsp_biquad_state& state,
                        size_t n) {
    dsp_biquad_process_strided(out, in, coefs, state, n, 1, 1);
}

void dsp_biquad_process_strided(float* out, const float* in, const dsp_biquad_coefs& coefs,
                                dsp_biquad_state& state, size_t n, size_t outStride, size_t inStride) {
    const dsp_biquad_coefs c = coefs;
    dsp_biquad_state s = state;
    for (size_t i = 0; i < n; ++i)
        out[i * outStride] = tick(c, s, in[i * inStride]);
    state = s;
}

void dsp_biquad_cascade2_process(float* out, const float* in, const dsp_biquad2_coefs& coefs,
                                 dsp_biquad2_state& states, size_t n) {
    // A section mostly waits for its own feedback, so a second one in the same loop comes almost free.
    const dsp_biquad2_coefs c = coefs;
    dsp_biquad2_state s = states;
    for (size_t i = 0; i < n; ++i)
        out[i] = tick(c[1], s[1], tick(c[0], s[0], in[i]));
    states = s;
}

void dsp_first_order_process(float* out, const float* in, const dsp_first_order_coefs& coefs,
                             dsp_first_order_state& state, size_t n) {
    const auto [negA1, b0, b1] = coefs;
    auto [x1, y1] = state;
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i] + kDenormalGuard;
        y1 = (negA1 * y1 + kDenormalGuard) + (b0 * x + b1 * x1);
        x1 = x;
        out[i] = y1;
    }
    state = {.x1 = x1, .y1 = y1};
}

void dsp_fir_process_circular(float* out, const float* in, const float* coefs, dsp_fir_history& history,
                              size_t taps, size_t n) {
    if (history.length == 0) {
        dsp_buffer_scale(out, in, coefs[0], n);
        return;
    }
    float* const end = history.base + history.length;
    float* cursor = history.cursor;
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i];
        float sum = x * coefs[0];
        for (size_t k = 1; k <= taps; ++k) {
            sum += *cursor * coefs[k];
            if (++cursor == end)
                cursor = history.base;
        }
        cursor = (cursor == history.base ? end : cursor) - 1;
        *cursor = x;
        out[i] = sum;
    }
    history.cursor = cursor;
}

dsp_biquad_coefs& dsp_biquad_ramp_step(dsp_biquad_coefs& step, const dsp_biquad_coefs& target,
                                       const dsp_biquad_coefs& current, float scale) {
    step = combine(target, current, [=](float to, float from) { return (to - from) * scale; });
    return step;
}

void dsp_biquad_process_ramped(float* out, const float* in, const dsp_biquad_coefs& coefs,
                               const dsp_biquad_coefs& step, dsp_biquad_state& state, size_t n) {
    const dsp_biquad_coefs increment = step;
    dsp_biquad_coefs c = coefs;
    dsp_biquad_state s = state;
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i];
        out[i] = remember(s, x, (c.negA1 * s.y1 + c.negA2 * s.y2) + (c.b2 * s.x2 + c.b1 * s.x1 + c.b0 * x));
        c = combine(c, increment, std::plus{});
    }
    state = s;
}

void dsp_biquad_ramp_advance(dsp_biquad_coefs& coefs, const dsp_biquad_coefs& step, size_t n) {
    const auto steps = static_cast<float>(n);
    coefs = combine(coefs, step, [=](float value, float increment) { return value + steps * increment; });
}

void dsp_filter_stereo_to_mid_side(float* mid, float* side, const float* stereo, float* scratch,
                                   const dsp_biquad_coefs* leftCoefs, const dsp_biquad_coefs* rightCoefs,
                                   dsp_biquad_state* leftStates, dsp_biquad_state* rightStates,
                                   size_t sections, size_t n) {
    float* const left = scratch;
    float* const right = mid;
    dsp_biquad_process_strided(left, stereo, leftCoefs[0], leftStates[0], n, 1, 2);
    dsp_biquad_process_strided(right, stereo + 1, rightCoefs[0], rightStates[0], n, 1, 2);
    for (size_t k = 1; k < sections; ++k) {
        dsp_biquad_process(left, left, leftCoefs[k], leftStates[k], n);
        dsp_biquad_process(right, right, rightCoefs[k], rightStates[k], n);
    }
    dsp_sum_difference_half(mid, side, left, right, n);
}

void dsp_filter_mid_side_to_stereo(float* stereo, const float* a, const float* b, float* scratch,
                                   const dsp_biquad_coefs* sumCoefs, const dsp_biquad_coefs* differenceCoefs,
                                   dsp_biquad_state* sumStates, dsp_biquad_state* differenceStates,
                                   size_t sections, size_t n) {
    float* const sum = scratch + n;
    float* const difference = scratch;
    dsp_sum_difference(sum, difference, a, b, n);
    const size_t last = std::max<size_t>(sections, 1) - 1;
    for (size_t k = 0; k < last; ++k) {
        dsp_biquad_process(sum, sum, sumCoefs[k], sumStates[k], n);
        dsp_biquad_process(difference, difference, differenceCoefs[k], differenceStates[k], n);
    }
    dsp_biquad_process_strided(stereo, sum, sumCoefs[last], sumStates[last], n, 2, 1);
    dsp_biquad_process_strided(stereo + 1, difference, differenceCoefs[last], differenceStates[last], n, 2,
                               1);
}

}  // namespace qvapo
