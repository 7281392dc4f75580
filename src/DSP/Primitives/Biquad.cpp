/*
 * Runs blocks of samples through recursive and FIR filters, and carries the history from call to
 * call so that a stream can be cut into blocks at will. The recursive loops work on local copies
 * of the history and store them back once the block is done. The stereo and mid/side functions
 * give both of their chains to one ChainPair, which filters them in two lanes of a vector, and do
 * the sum and difference after or before it. The ramp functions share one rule for combining
 * coefficients, and the caller has to advance its own set after a ramped block.
 */
#include "DSP/Primitives/Biquad.h"

#include <functional>

#include "DSP/Primitives/BiquadLanes.h"

namespace qvapo {
namespace {

// The right side is complete before it is assigned, so x2 and y2 receive the old x1 and y1.
float remember(dsp_biquad_state& s, float x, float y) {
    s = {.x2 = s.x1, .x1 = x, .y2 = s.y1, .y1 = y};
    return y;
}

// Applies `f` to each coefficient in the order in which the struct declares them, and returns a
// new set, so a result may overwrite one of its own operands.
template <class Combine>
dsp_biquad_coefs combine(const dsp_biquad_coefs& a, const dsp_biquad_coefs& b, Combine f) {
    return {f(a.negA1, b.negA1), f(a.negA2, b.negA2), f(a.b0, b.b0), f(a.b1, b.b1), f(a.b2, b.b2)};
}

/// Two chains of equal length, which run side by side in lanes 0 and 1.
struct ChainPair {
    std::array<const dsp_biquad_coefs*, 2> coefs;
    std::array<dsp_biquad_state*, 2> states;

    /// write(i, read(i) through the sections first + Offset...) for every i below n.
    template <size_t... Offset, class Read, class Write>
    void run(size_t first, size_t n, Read read, Write write) const {
        // Lanes 2 and 3 get zero coefficients and histories, and their results are not stored.
        const std::array c{BiquadCoefs4::of(coefs[0][first + Offset], coefs[1][first + Offset], {}, {})...};
        std::array s{BiquadState4::of(states[0][first + Offset], states[1][first + Offset], {}, {})...};
        for (size_t i = 0; i < n; ++i) {
            Float4 sample = read(i);
            ((sample = biquadTick(c[Offset], s[Offset], sample)), ...);
            // Sample i is written only after it has been read, which lets a later pass work in
            // place on the parked samples.
            write(i, sample);
        }
        for (size_t chain = 0; chain < 2; ++chain)
            ((states[chain][first + Offset] = s[Offset].lane(chain)), ...);
    }

    /// The same through whole chains. Those of more than two sections pass through `a` and `b`.
    template <class Read, class Write>
    void runAll(size_t sections, size_t n, float* a, float* b, Read read, Write write) const {
        // Holds the whole block between two passes, one buffer per chain, so `a` and `b` must not
        // overlap.
        const auto park = [=](size_t i, Float4 sample) {
            a[i] = sample[0];
            b[i] = sample[1];
        };
        const auto resume = [=](size_t i) { return Float4{a[i], b[i]}; };
        // A count of 0 lands here too and still runs one section, so the arrays need at least one
        // entry.
        if (sections <= 1) {
            run<0>(0, n, read, write);
        } else if (sections == 2) {
            run<0, 1>(0, n, read, write);
        } else {
            // Only the first pass uses `read` and only the last uses `write`; those between go
            // from the parking buffers back into them. Four sections make four passes: 0 parks, 1
            // and 2 resume and park, 3 resumes and writes.
            run<0>(0, n, read, park);
            for (size_t k = 1; k + 1 < sections; ++k)
                run<0>(k, n, resume, park);
            run<0>(sections - 1, n, resume, write);
        }
    }
};

}  // namespace

void dsp_biquad_process(float* out, const float* in, const dsp_biquad_coefs& coefs, dsp_biquad_state& state,
                        size_t n) {
    dsp_biquad_process_strided(out, in, coefs, state, n, 1, 1);
}

void dsp_biquad_process_strided(float* out, const float* in, const dsp_biquad_coefs& coefs,
                                dsp_biquad_state& state, size_t n, size_t outStride, size_t inStride) {
    // The copies keep the loop independent of writes through `out`, which might otherwise alias
    // these floats.
    const dsp_biquad_coefs c = coefs;
    dsp_biquad_state s = state;
    for (size_t i = 0; i < n; ++i)
        out[i * outStride] = biquadTick(c, s, in[i * inStride]);
    state = s;
}

void dsp_biquad_cascade2_process(float* out, const float* in, const dsp_biquad2_coefs& coefs,
                                 dsp_biquad2_state& states, size_t n) {
    // A section mostly waits for its own feedback, so a second one in the same loop comes almost free.
    const dsp_biquad2_coefs c = coefs;
    dsp_biquad2_state s = states;
    for (size_t i = 0; i < n; ++i)
        out[i] = biquadTick(c[1], s[1], biquadTick(c[0], s[0], in[i]));
    states = s;
}

void dsp_first_order_process(float* out, const float* in, const dsp_first_order_coefs& coefs,
                             dsp_first_order_state& state, size_t n) {
    const auto [negA1, b0, b1] = coefs;
    auto [x1, y1] = state;
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i] + kBiquadDenormalGuard;
        // The guards give silence a floor to settle on. With factors 0.9, 0.1 and 0 the output
        // decays to about 1.1e-9, far above the denormal range.
        y1 = (negA1 * y1 + kBiquadDenormalGuard) + (b0 * x + b1 * x1);
        x1 = x;
        out[i] = y1;
    }
    state = {.x1 = x1, .y1 = y1};
}

void dsp_fir_process_circular(float* out, const float* in, const float* coefs, dsp_fir_history& history,
                              size_t taps, size_t n) {
    // Without this, stepping the cursor back in an empty history would store ahead of its base.
    if (history.length == 0) {
        dsp_buffer_scale(out, in, coefs[0], n);
        return;
    }
    float* const end = history.base + history.length;
    float* cursor = history.cursor;
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i];
        float sum = x * coefs[0];
        // Reads from the newest sample to the oldest. As `taps` equals the length, the cursor
        // makes one full turn and ends where it began.
        for (size_t k = 1; k <= taps; ++k) {
            sum += *cursor * coefs[k];
            if (++cursor == end)
                cursor = history.base;
        }
        // One step back from the newest is the oldest sample, which the new input replaces. With a
        // length of 3 and the cursor at 0, the input goes to slot 2, which held x[n-3].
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
        // The output is computed from the old history before remember() shifts it.
        out[i] = remember(s, x, (c.negA1 * s.y1 + c.negA2 * s.y2) + (c.b2 * s.x2 + c.b1 * s.x1 + c.b0 * x));
        // The step follows the sample, so the first one uses the starting set. Going from 0.2 to
        // 1.0 in four samples uses 0.2, 0.4, 0.6 and 0.8; dsp_biquad_ramp_advance() then brings
        // the caller's set to 1.0.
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
    // `mid` serves as the second work buffer until the final sum and difference, which is why
    // `scratch` needs only n floats.
    float* const right = mid;
    const ChainPair chains{{leftCoefs, rightCoefs}, {leftStates, rightStates}};
    chains.runAll(
        sections, n, left, right,
        [=](size_t i) {
            return Float4{stereo[2 * i], stereo[2 * i + 1]};
        },
        [=](size_t i, Float4 frame) {
            left[i] = frame[0];
            right[i] = frame[1];
        });
    dsp_sum_difference_half(mid, side, left, right, n);
}

void dsp_filter_mid_side_to_stereo(float* stereo, const float* a, const float* b, float* scratch,
                                   const dsp_biquad_coefs* sumCoefs, const dsp_biquad_coefs* differenceCoefs,
                                   dsp_biquad_state* sumStates, dsp_biquad_state* differenceStates,
                                   size_t sections, size_t n) {
    float* const sum = scratch + n;
    float* const difference = scratch;
    // Consumes all of `a` and `b` before the first frame is written. From here on the chains read
    // only `scratch`, so `stereo` must not overlap it: frame i fills floats 2i and 2i + 1, ahead
    // of the differences still to be read.
    dsp_sum_difference(sum, difference, a, b, n);
    const ChainPair chains{{sumCoefs, differenceCoefs}, {sumStates, differenceStates}};
    chains.runAll(
        sections, n, sum, difference,
        [=](size_t i) {
            return Float4{sum[i], difference[i]};
        },
        [=](size_t i, Float4 frame) {
            stereo[2 * i] = frame[0];
            stereo[2 * i + 1] = frame[1];
        });
}

}  // namespace qvapo
