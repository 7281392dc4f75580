/*
 * Scales, mixes, delays, copies and measures blocks of float samples. Most loops are one generic
 * lambda given to forEachSample() or sumOverSamples(), whose loads may yield a Float4 or a float,
 * so magnitude() and bounded() have an overload for each. Mixes and gains that change within a
 * block run sample by sample, and their callers test for a zero step to reach the grouped loops
 * instead. The sparse mixes first gather the inputs that contribute and then call the plain ones.
 * Delay state lives in the owner's buffer and in the line's cursor, so the blocks of a stream must
 * pass through a line in order.
 */
#include "DSP/Primitives/Kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

// Wraps after 32, so channels 1 and 33 share a bit and are selected together.
constexpr uint32_t maskBit(size_t index) { return 1u << (index % 32); }

float magnitude(float x) { return std::abs(x); }
// Clears only the sign bit, so a NaN stays NaN and the comparisons below can detect it.
Float4 magnitude(Float4 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

float bounded(float x) { return dsp_bounded_sample(x); }
Float4 bounded(Float4 x) {
    const Float4 bound = _mm_set1_ps(kLargestSample);
    const Float4 size = magnitude(x);
    const Float4 within = _mm_cmple_ps(size, bound);             // false for NaN
    const Float4 beyond = _mm_and_ps(_mm_cmpgt_ps(size, bound),  // finite, but beyond the bound
                                     _mm_cmple_ps(size, _mm_set1_ps(std::numeric_limits<float>::max())));
    // The bound is positive, so OR-ing in the sign bit of x is enough to give it x's sign.
    const Float4 signedBound = _mm_or_ps(_mm_and_ps(x, _mm_set1_ps(-0.0f)), bound);
    return _mm_or_ps(_mm_and_ps(within, x), _mm_and_ps(beyond, signedBound));
}

/// Lanes, or a flag, that have met a sample that is not within the bound (NaN included).
struct OutsideBound {
    Float4 lanes = _mm_setzero_ps();
    bool single = false;

    void note(Float4 x) {
        // "Not less or equal" is true for NaN, where "greater" would be false and let it through.
        // The negated comparison in the scalar overload serves the same end.
        lanes = _mm_or_ps(lanes, _mm_cmpnle_ps(magnitude(x), _mm_set1_ps(kLargestSample)));
    }
    void note(float x) { single = single || !(magnitude(x) <= kLargestSample); }
    bool met() const { return single || _mm_movemask_ps(lanes) != 0; }
};

// The mixes are compiled once for each number of inputs, so that pointers and gains stay in registers.

template <size_t... K>
void mixWeighted(float* out, const float* const* inputs, const float* gains, size_t n,
                 std::index_sequence<K...>) {
    // Local copies let the lambda capture pointers and gains by value. At least one index is
    // needed: neither the array deduction nor the fold accepts an empty pack.
    const std::array in{inputs[K]...};
    const std::array gain{gains[K]...};
    forEachSample(n, [=](auto at) { at.store(out, (... + (gain[K] * at.load(in[K])))); });
}

template <size_t... K>
void mixRamped(float* out, const float* const* inputs, const float* gains, const float* steps, size_t n,
               std::index_sequence<K...>) {
    const std::array in{inputs[K]...};
    const std::array step{steps[K]...};
    // A copy that advances, so the caller's gains stay as they were.
    std::array gain{gains[K]...};
    for (size_t i = 0; i < n; ++i) {
        // All inputs are read at i before out[i] is written, so `out` may be one of them. The
        // gains move on afterwards: sample i is mixed with the starting gain plus i steps.
        out[i] = (... + (gain[K] * in[K][i]));
        ((gain[K] += step[K]), ...);
    }
}

/// Calls `mix` with the indices 0 to count - 1 as a sequence, for a count from 1 to Max.
template <size_t Max, class Mix>
void withInputIndices(size_t count, Mix mix) {
    // Counts Max down until it meets the run-time count. For a count of 0 or above Max, nothing is
    // called and the output would stay untouched, so callers deal with those cases first.
    if (count == Max)
        mix(std::make_index_sequence<Max>{});
    else if constexpr (Max > 1)
        withInputIndices<Max - 1>(count, mix);
}

void scaledSumDifference(float* sum, float* difference, const float* a, const float* b, float gain,
                         size_t n) {
    forEachSample(n, [=](auto at) {
        // Both inputs are loaded before either store, so the outputs may replace a and b. The
        // difference is stored first, which is why the sum remains when both outputs are one
        // buffer.
        const auto x = at.load(a);
        const auto y = at.load(b);
        at.store(difference, (x - y) * gain);
        at.store(sum, (x + y) * gain);
    });
}

void swapThroughStore(float* out, const float* in, float* store, float gain, size_t n) {
    forEachSample(n, [=](auto at) {
        // The old content is taken before the input overwrites it, and the input is read before
        // `out` is written. That order makes out == in work.
        const auto delayed = at.load(store);
        at.store(store, at.load(in));
        at.store(out, delayed * gain);
    });
}

void routeBand(float* out, const float* in, float gain, float step, dsp_delay_line* line, size_t n) {
    // A line without a buffer is treated like no line at all. The gain reached by a ramp is
    // dropped here, because all bands of a channel start from the same one.
    if (line && line->base) {
        if (step == 0.0f)
            dsp_delay_line_process_gain(out, in, *line, gain, n);
        else
            dsp_delay_gain_ramp(out, in, *line, gain, step, n);
    } else if (step == 0.0f && gain == 1.0f) {
        // At rest with unity gain there is nothing to compute, and a band routed onto itself costs
        // no copy either.
        dsp_buffer_copy(out, in, n);
    } else {
        dsp_scale_or_ramp(out, in, gain, step, n);
    }
}

}  // namespace

void dsp_buffer_clear(float* buffer, size_t n) {
    if (buffer)
        std::fill_n(buffer, n, 0.0f);
}

void dsp_buffer_copy(float* dst, const float* src, size_t n) {
    if (dst && src && dst != src)
        dsp_copy_words(dst, src, n);
}

void dsp_clear_masked_channels(float* const* buffers, uint32_t mask, size_t channels, size_t n) {
    for (size_t c = 0; c < channels; ++c)
        if (mask & maskBit(c))
            dsp_buffer_clear(buffers[c], n);
}

void dsp_copy_masked_channels(float* const* outputs, const float* const* sources, uint32_t mask,
                              size_t channels, size_t n) {
    for (size_t c = 0; c < channels; ++c)
        if (mask & maskBit(c))
            dsp_buffer_copy(outputs[c], sources[c], n);
}

void* dsp_memset(void* dst, int value, size_t bytes) {
    // The early return keeps a size of 0 from passing `dst` to memset, which requires a valid
    // pointer even then.
    return bytes == 0 ? dst : std::memset(dst, value, bytes);
}

size_t dsp_copy_words(void* dst, const void* src, size_t n) {
    // memmove allows overlapping ranges, and the words move as raw bits, so any 32-bit type can be
    // copied.
    if (n != 0)
        std::memmove(dst, src, n * sizeof(uint32_t));
    return n;
}

void dsp_copy_bounded(float* dst, const float* src, size_t n) {
    // Real audio is always within the bound, so the copy only notes whether a sample was not, and only then
    // goes over what it copied again to bound it: that keeps the copy as fast as a plain one. Each group of
    // four is loaded before it is stored, so a target before the source never overtakes it.
    OutsideBound outside;
    forEachSample(n, [&](auto at) {
        const auto x = at.load(src);
        at.store(dst, x);
        outside.note(x);
    });
    // The second pass reads `dst`, not `src`: where the two overlap, the first pass may already
    // have overwritten part of the source.
    if (outside.met())
        forEachSample(n, [=](auto at) { at.store(dst, bounded(at.load(dst))); });
}

void dsp_block_delay_swap(float* out, const float* in, float* store, size_t n) {
    // `store` must hold n samples, and the delay is one block only if n is the same from call to
    // call.
    swapThroughStore(out, in, store, 1.0f, n);
}

void dsp_ramp_reset(dsp_ramp& ramp) {
    ramp.current = ramp.target;
    ramp.step = 0.0f;
}

dsp_ramp& dsp_ramp_set_target(dsp_ramp& ramp, float target, size_t n) {
    // Set before the branch, since dsp_ramp_reset() copies it into `current`. Otherwise the step
    // spreads the distance evenly: from 0.25 to 1 in 3 samples gives 0.25.
    ramp.target = target;
    if (n == 0)
        dsp_ramp_reset(ramp);
    else
        ramp.step = (target - ramp.current) / static_cast<float>(n);
    return ramp;
}

float dsp_buffer_scale(float* out, const float* in, float gain, size_t n) {
    forEachSample(n, [=](auto at) { at.store(out, at.load(in) * gain); });
    return gain;
}

float dsp_gain_ramp(float* out, const float* in, float gain, float step, size_t n) {
    // The first sample takes the gain as given, and the returned gain belongs to the first sample
    // of the next block. From 0 with step 0.25, four samples use 0, 0.25, 0.5 and 0.75, and 1 is
    // returned.
    for (size_t i = 0; i < n; ++i, gain += step)
        out[i] = in[i] * gain;
    return gain;
}

float dsp_scale_or_ramp(float* out, const float* in, float gain, float step, size_t n) {
    return step == 0.0f ? dsp_buffer_scale(out, in, gain, n) : dsp_gain_ramp(out, in, gain, step, n);
}

void dsp_mix_weighted(float* out, const float* const* inputs, const float* gains, size_t count, size_t n) {
    constexpr size_t kMaxUnrolled = 8;
    if (count == 0) {
        dsp_buffer_clear(out, n);
    } else if (count <= kMaxUnrolled) {
        // The sequence's length is a compile-time constant, so each count from 1 to 8 gets its own
        // mixWeighted().
        withInputIndices<kMaxUnrolled>(count,
                                       [=](auto indices) { mixWeighted(out, inputs, gains, n, indices); });
    } else {
        forEachSample(n, [=](auto at) {
            // Starting from the first term gives `sum` the type that the load yields, Float4 or
            // float. The terms add up in the same order as in mixWeighted().
            auto sum = gains[0] * at.load(inputs[0]);
            for (size_t k = 1; k < count; ++k)
                sum += gains[k] * at.load(inputs[k]);
            at.store(out, sum);
        });
    }
}

void dsp_mix_weighted_sparse(float* out, const float* const* inputs, const float* gains, size_t count,
                             size_t n) {
    std::array<const float*, kMaxSparseMixInputs> keptInputs{};
    std::array<float, kMaxSparseMixInputs> keptGains{};
    size_t kept = 0;
    // Stops once the arrays are full: contributing inputs after the ninth kept one are left out of
    // the mix.
    for (size_t k = 0; k < count && kept < kMaxSparseMixInputs; ++k) {
        if (inputs[k] && gains[k] != 0.0f) {
            keptInputs[kept] = inputs[k];
            keptGains[kept++] = gains[k];
        }
    }
    // With nothing kept, the count is 0 and the output is cleared, so a caller never finds old
    // samples there.
    dsp_mix_weighted(out, keptInputs.data(), keptGains.data(), kept, n);
}

void dsp_mix_ramped(float* out, const float* const* inputs, const float* gains, const float* steps,
                    size_t count, size_t n) {
    // Clamped before the steps are examined, so nothing past the twelfth input is read. A count of
    // 0 passes the test below and ends as silence in dsp_mix_weighted().
    count = std::min(count, kMaxRampedMixInputs);
    // Gains are at rest nearly all the time, and only then can the mix run four samples at once.
    if (std::all_of(steps, steps + count, [](float step) { return step == 0.0f; }))
        dsp_mix_weighted(out, inputs, gains, count, n);
    else
        withInputIndices<kMaxRampedMixInputs>(
            count, [=](auto indices) { mixRamped(out, inputs, gains, steps, n, indices); });
}

void dsp_mix_ramped_sparse(float* out, const float* const* inputs, const float* gains, const float* steps,
                           size_t count, size_t n) {
    std::array<const float*, kMaxRampedMixInputs> keptInputs{};
    std::array<float, kMaxRampedMixInputs> keptGains{};
    std::array<float, kMaxRampedMixInputs> keptSteps{};
    size_t kept = 0;
    for (size_t k = 0; k < count && kept < kMaxRampedMixInputs; ++k) {
        // An input at gain 0 with a step that is not 0 is just fading in and must be kept.
        if (inputs[k] && (gains[k] != 0.0f || steps[k] != 0.0f)) {
            keptInputs[kept] = inputs[k];
            keptGains[kept] = gains[k];
            // The index moves on only with the last of the three stores, so pointer, gain and step
            // stay aligned.
            keptSteps[kept++] = steps[k];
        }
    }
    dsp_mix_ramped(out, keptInputs.data(), keptGains.data(), keptSteps.data(), kept, n);
}

void dsp_difference_scaled(float* out, const float* a, const float* b, size_t n, float gain) {
    forEachSample(n, [=](auto at) { at.store(out, (at.load(a) - at.load(b)) * gain); });
}

void dsp_multiply_add_scalar(float* out, const float* a, const float* b, float gain, size_t n) {
    forEachSample(n, [=](auto at) { at.store(out, at.load(a) + at.load(b) * gain); });
}

void dsp_accumulate_times_count(float* out, const float* in, size_t n, size_t count) {
    // `out` serves as both addend and target. The count converts to float exactly up to 2^24.
    dsp_multiply_add_scalar(out, out, in, static_cast<float>(count), n);
}

void dsp_sum_difference(float* sum, float* difference, const float* a, const float* b, size_t n) {
    scaledSumDifference(sum, difference, a, b, 1.0f, n);
}

void dsp_sum_difference_half(float* sum, float* difference, const float* a, const float* b, size_t n) {
    scaledSumDifference(sum, difference, a, b, 0.5f, n);
}

uint32_t dsp_update_changed_params(float* params, size_t n) {
    uint32_t changed = 0;
    for (size_t i = 0; i < n; ++i) {
        // Live value i is compared with its pending partner n places later. Once copied, the pair
        // is equal, so a change is reported once, except for NaN, which never equals itself.
        if (params[i] != params[n + i]) {
            params[i] = params[n + i];
            changed |= maskBit(i);
        }
    }
    return changed;
}

void dsp_delay_line_init(dsp_delay_line& line, float* buffer, size_t length) {
    // Starting at the base means the first `length` samples out are whatever the buffer holds;
    // call dsp_delay_line_clear() first for silence.
    line = {.base = buffer, .cursor = buffer, .length = length};
}

void dsp_delay_line_clear(dsp_delay_line& line) { std::fill_n(line.base, line.length, 0.0f); }

void dsp_delay_line_process(float* out, const float* in, dsp_delay_line& line, size_t n) {
    dsp_delay_line_process_gain(out, in, line, 1.0f, n);
}

void dsp_delay_line_process_gain(float* out, const float* in, dsp_delay_line& line, float gain, size_t n) {
    // Without this exit, the loop below would get runs of 0 samples and never finish.
    if (line.length == 0) {
        dsp_buffer_scale(out, in, gain, n);
        return;
    }
    float* const end = line.base + line.length;
    for (size_t done = 0; done < n;) {
        // A run ends at the block's end or the buffer's, whichever comes first. With length 100,
        // the cursor at 70 and n = 50, the runs are 30 and 20 samples and the cursor ends at 20. A
        // block longer than the line reads back samples stored earlier in the same call.
        const size_t run = std::min(n - done, static_cast<size_t>(end - line.cursor));
        swapThroughStore(out + done, in + done, line.cursor, gain, run);
        done += run;
        // Wraps at once, so the cursor never rests at the end and the next run has at least one
        // sample.
        line.cursor = line.cursor + run == end ? line.base : line.cursor + run;
    }
}

float dsp_delay_gain_ramp(float* out, const float* in, dsp_delay_line& line, float gain, float step,
                          size_t n) {
    // The line stores the input without gain, so the ramp acts on samples as they leave and not as
    // they enter.
    dsp_delay_line_process(out, in, line, n);
    return dsp_scale_or_ramp(out, out, gain, step, n);
}

void dsp_route_channel_gain_delay(const band_table& io, size_t channel, float gain, float step,
                                  dsp_delay_line* lines, size_t n) {
    if (channel >= kChannelPositions)  // the band sets have no room for the further channels of a wide layout
        return;
    for (size_t band = 0; band < kUpperBands; ++band) {
        const float* in = io.inBand[band][channel];
        float* out = io.outBand[band][channel];
        // A band that is skipped does not move its line either, so the samples in it wait until
        // the band is present again.
        if (in && out)
            routeBand(out, in, gain, step, lines ? &lines[kUpperBands * channel + band] : nullptr, n);
    }
}

void dsp_route_channels_gain_delay(const band_table& io, float gain, float step, dsp_delay_line* lines,
                                   size_t channels, size_t n) {
    for (size_t channel = 0; channel < channels; ++channel)
        dsp_route_channel_gain_delay(io, channel, gain, step, lines, n);
}

// Twice the power form, as 20 log10(x) = 2 * 10 log10(x); both thus share one logarithm and its
// rounding.
float dsp_linear_to_db(float x) { return 2.0f * dsp_power_to_db(x); }

// The C libraries' single-precision logarithms differ in the last bit; the rounded double one does not.
float dsp_power_to_db(float x) { return 10.0f * static_cast<float>(std::log10(double{x})); }

// The factor 0.05 is 1/20, for amplitude and not power: -20 dB gives 0.1.
float dsp_db_to_linear(double db) { return static_cast<float>(std::pow(10.0, db * 0.05)); }

float dsp_rise_time_to_coef(float timeMs, float sampleRate) {
    constexpr double kTimeConstantsPerRiseMs = 2200.0;  // 2.2 time constants, and 1000 ms to the second
    // Avoids the division by zero below; a coefficient of 1 makes the smoother reach its target in
    // one sample.
    if (timeMs <= 0.0f)
        return 1.0f;
    // A one-pole filter rises from 10 % to 90 % in ln 9, about 2.2, time constants. For 10 ms at
    // 48000 Hz the exponent is -2200 / 480000, about -0.00458, and the coefficient about 0.00457.
    return static_cast<float>(1.0 -
                              std::exp(-kTimeConstantsPerRiseMs / static_cast<double>(timeMs * sampleRate)));
}

float dsp_sum_of_squares(const float* buffer, size_t n) {
    return sumOverSamples(n, [=](auto at) { return at.load(buffer) * at.load(buffer); });
}

float dsp_sum_of_abs(const float* buffer, size_t n) {
    return sumOverSamples(n, [=](auto at) { return magnitude(at.load(buffer)); });
}

}  // namespace qvapo
