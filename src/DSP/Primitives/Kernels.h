#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "DSP/Primitives/BandTable.h"

// The block kernels that all cores share: buffers, gains, mixes, delay lines, routing and levels.
//
// None allocates, locks or fails, so all may run on the processing thread. `n` counts samples, and 0 does
// nothing. An output may be the same buffer as an input, but must not overlap one in part. Pointers must
// be valid unless a kernel says that it skips null ones.

namespace qvapo {

// ---- Buffers

/// Skips a null buffer.
void dsp_buffer_clear(float* buffer, size_t n);

/// Skips a null buffer and a copy onto itself.
void dsp_buffer_copy(float* dst, const float* src, size_t n);

/// A copy, or silence for a null `src`.
inline void dsp_buffer_copy_or_clear(float* dst, const float* src, size_t n) {
    if (src)
        dsp_buffer_copy(dst, src, n);
    else
        dsp_buffer_clear(dst, n);
}

/// Clearing and copying for every channel c below `channels` whose bit (c mod 32) is set in `mask`.
void dsp_clear_masked_channels(float* const* buffers, uint32_t mask, size_t channels, size_t n);
void dsp_copy_masked_channels(float* const* outputs, const float* const* sources, uint32_t mask,
                              size_t channels, size_t n);

/// Returns `dst`.
void* dsp_memset(void* dst, int value, size_t bytes);

/// Copies n 32-bit words and returns n.
size_t dsp_copy_words(void* dst, const void* src, size_t n);

/// A delay of one block: `out` receives `store`, and `store` receives `in`.
void dsp_block_delay_swap(float* out, const float* in, float* store, size_t n);

// ---- Samples from outside the chain

/// The largest magnitude that a sample from outside keeps: +60 dBFS, far above any real audio. It is low
/// enough that the state of no effect overflows: even the largest gains that the chains' settings take, one
/// after another (about +250 dB), leave a sample at the bound below 1e16 and its power far inside the range
/// of a float, whereas samples of 1e19 already overflow the powers of the beam former and of the 3-D upmix.
inline constexpr float kLargestSample = 1000.0f;

/// x within the bound; the bound, with x's sign, for a finite sample beyond it; 0 for NaN and the
/// infinities, which carry no level to keep. Every sample within the bound passes bit for bit, -0 and
/// denormals included.
/// Audio that comes in from outside goes through this once, where it is first copied: one bad or huge
/// sample in a recursive filter or an adaptive weight would otherwise silence the stream for as long as
/// it runs.
inline float dsp_bounded_sample(float x) {
    // Selections without branches, so that a loop that gathers samples through this still vectorises.
    const float size = std::abs(x);
    const float beyond = size <= std::numeric_limits<float>::max() ? std::copysign(kLargestSample, x) : 0.0f;
    return size <= kLargestSample ? x : beyond;
}

/// dst = dsp_bounded_sample(src). `dst` may be `src`, or start before it in the same buffer, as a copy
/// from the first sample to the last allows.
void dsp_copy_bounded(float* dst, const float* src, size_t n);

// ---- Gains

/// The gain that halves the power: -3.01 dB.
inline constexpr float kHalfPower = 0.70710677f;

/// A gain on its way to a target. Its owner adds `step` to `current` for each sample that it processes.
struct dsp_ramp {
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
};

/// Jumps to the target.
void dsp_ramp_reset(dsp_ramp& ramp);

/// Aims to reach `target` in n samples; jumps there for n = 0.
dsp_ramp& dsp_ramp_set_target(dsp_ramp& ramp, float target, size_t n);

/// out = in * gain. Returns the gain.
float dsp_buffer_scale(float* out, const float* in, float gain, size_t n);

/// out = in * gain, the gain growing by `step` after each sample. Returns the gain reached.
float dsp_gain_ramp(float* out, const float* in, float gain, float step, size_t n);

/// dsp_gain_ramp(), by way of the cheaper dsp_buffer_scale() when the step is 0.
float dsp_scale_or_ramp(float* out, const float* in, float gain, float step, size_t n);

// ---- Mixes

/// The sparse mixes keep this many inputs at most, and dsp_mix_ramped() takes no more.
inline constexpr size_t kMaxSparseMixInputs = 9;
inline constexpr size_t kMaxRampedMixInputs = 12;

/// out = the sum of gains[k] * inputs[k]; silence for no inputs.
void dsp_mix_weighted(float* out, const float* const* inputs, const float* gains, size_t count, size_t n);

/// The same without the inputs that are null or have gain 0.
void dsp_mix_weighted_sparse(float* out, const float* const* inputs, const float* gains, size_t count,
                             size_t n);

/// dsp_mix_weighted() with each gain growing by its step after each sample. `gains` is not updated.
void dsp_mix_ramped(float* out, const float* const* inputs, const float* gains, const float* steps,
                    size_t count, size_t n);

/// The same without the inputs that are null or have both gain and step 0.
void dsp_mix_ramped_sparse(float* out, const float* const* inputs, const float* gains, const float* steps,
                           size_t count, size_t n);

/// out = (a - b) * gain. Mind the order: here the count comes before the gain.
void dsp_difference_scaled(float* out, const float* a, const float* b, size_t n, float gain);

/// out = a + b * gain.
void dsp_multiply_add_scalar(float* out, const float* a, const float* b, float gain, size_t n);

/// out += in * count, over n values: moves a set of coefficients on by `count` steps.
void dsp_accumulate_times_count(float* out, const float* in, size_t n, size_t count);

/// sum = a + b and difference = a - b; the second form halves both. If the two outputs are one buffer, it
/// receives the sum.
void dsp_sum_difference(float* sum, float* difference, const float* a, const float* b, size_t n);
void dsp_sum_difference_half(float* sum, float* difference, const float* a, const float* b, size_t n);

/// `params` holds n live values followed by n pending ones. Takes over each pending value that differs
/// (NaN always does) and returns a mask with bit (i mod 32) set for each.
uint32_t dsp_update_changed_params(float* params, size_t n);

// ---- Delay lines

/// A circular buffer in its owner's memory, which delays by exactly its length.
struct dsp_delay_line {
    float* base = nullptr;
    float* cursor = nullptr;  ///< the next sample to read and overwrite
    size_t length = 0;
};

/// The buffer is not cleared. A line of length 0 does not delay.
void dsp_delay_line_init(dsp_delay_line& line, float* buffer, size_t length);

/// Silence in place of every sample that the line holds.
void dsp_delay_line_clear(dsp_delay_line& line);

void dsp_delay_line_process(float* out, const float* in, dsp_delay_line& line, size_t n);
void dsp_delay_line_process_gain(float* out, const float* in, dsp_delay_line& line, float gain, size_t n);

/// The delay, then dsp_gain_ramp(). Returns the gain reached.
float dsp_delay_gain_ramp(float* out, const float* in, dsp_delay_line& line, float gain, float step,
                          size_t n);

// ---- Routing

/// Carries the upper bands of one channel from `io.inBand` to `io.outBand`, skipping absent ones. Every
/// band starts from the same gain, so the caller advances its own ramp. `lines` is null or holds the line
/// of band b at kUpperBands * channel + b; a line without a buffer does not delay.
void dsp_route_channel_gain_delay(const band_table& io, size_t channel, float gain, float step,
                                  dsp_delay_line* lines, size_t n);

/// The same for every channel position below `channels`.
void dsp_route_channels_gain_delay(const band_table& io, float gain, float step, dsp_delay_line* lines,
                                   size_t channels, size_t n);

// ---- Levels

/// 20 log10(x) and 10 log10(x). Unguarded: 0 gives minus infinity and a negative value NaN.
float dsp_linear_to_db(float x);
float dsp_power_to_db(float x);

float dsp_db_to_linear(double db);

/// The same from hundredths of a dB, in which the properties give levels.
inline float dsp_millibels_to_linear(int32_t millibels) { return dsp_db_to_linear(millibels * 0.01); }

/// The fraction of the remaining distance by which a one-pole smoother must move per sample to rise from
/// 10 % to 90 % of a step in the given time; 1 for a time of 0 or less.
float dsp_rise_time_to_coef(float timeMs, float sampleRate);

float dsp_sum_of_squares(const float* buffer, size_t n);
float dsp_sum_of_abs(const float* buffer, size_t n);

}  // namespace qvapo
