#include "DSP/Primitives/Stft.h"

#include "DSP/Primitives/Fft.h"

namespace qvapo {
namespace {

/// The window's weights along a stretch of a frame.
struct Slope {
    const float* first;
    ptrdiff_t step;

    float operator[](size_t i) const { return first[static_cast<ptrdiff_t>(i) * step]; }
    Slope from(size_t i) const { return {first + static_cast<ptrdiff_t>(i) * step, step}; }
};

/// Stands in for a Slope where there is no window.
struct Flat {
    float operator[](size_t /*i*/) const { return 1.0f; }
    Flat from(size_t /*i*/) const { return {}; }
};

/// Over the newer half of a frame.
Slope falling(const dsp_window& window, size_t stride) {
    return {window.table, static_cast<ptrdiff_t>(stride)};
}

/// Over the older half.
Slope rising(const dsp_window& window, size_t stride) {
    return {window.table + window.length / 2, -static_cast<ptrdiff_t>(stride)};
}

/// Undoes the gain of a forward and an inverse transform.
float inverseScale(size_t n) { return 2.0f / static_cast<float>(n); }

/// A frame as the transform holds it, from some even sample on.
template <class T>
struct SplitFrame {
    T* even;
    T* odd;

    SplitFrame from(size_t sample) const { return {even + sample / 2, odd + sample / 2}; }
};
using FrameOut = SplitFrame<float>;
using FrameIn = SplitFrame<const float>;

template <class Weights>
void deposit(FrameOut frame, const float* samples, Weights weights, size_t count) {
    for (size_t i = 0; i < count / 2; ++i) {
        frame.even[i] = samples[2 * i] * weights[2 * i];
        frame.odd[i] = samples[2 * i + 1] * weights[2 * i + 1];
    }
}

/// out[i] = `value(sample i of the frame, i)`. Both samples of a pair are read before either is written.
template <class Value>
void collect(float* out, FrameIn frame, size_t count, Value value) {
    for (size_t i = 0; i < count / 2; ++i) {
        const float even = value(frame.even[i], 2 * i);
        const float odd = value(frame.odd[i], 2 * i + 1);
        out[2 * i] = even;
        out[2 * i + 1] = odd;
    }
}

void addFrame(float* out, const float* pending, FrameIn frame, size_t count) {
    collect(out, frame, count, [=](float x, size_t i) { return pending[i] + x; });
}

void weight(FrameOut frame, Slope window, float scale, size_t count) {
    for (size_t i = 0; i < count / 2; ++i) {
        frame.even[i] *= scale * window[2 * i];
        frame.odd[i] *= scale * window[2 * i + 1];
    }
}

template <class Weights>
void fillFromHistory(FrameOut frame, const float* in, float* history, Weights newer, Weights older,
                     size_t n) {
    const size_t hop = n / 2;
    deposit(frame, in, newer, hop);
    deposit(frame.from(hop), history, older, hop);
    dsp_buffer_copy(history, in, hop);
}

/// The hops of a ring by age. The cursor moves by whole hops, so none of them wraps.
struct RingHops {
    float* oldest;
    float* middle;
    float* newest;
};

/// Returns the hops as they were, and moves the cursor on by one.
RingHops turnRing(dsp_delay_line& ring, size_t hop) {
    const auto after = [&](float* start) {
        return start + hop == ring.base + ring.length ? ring.base : start + hop;
    };
    const RingHops hops{ring.cursor, after(ring.cursor), after(after(ring.cursor))};
    ring.cursor = hops.middle;
    return hops;
}

template <class Weights>
void fillFromRing(FrameOut frame, const float* in, dsp_delay_line& ring, Weights newer, Weights older,
                  size_t n) {
    const size_t hop = n / 4;
    const RingHops hops = turnRing(ring, hop);
    deposit(frame, hops.newest, newer, hop);
    deposit(frame.from(hop), in, newer.from(hop), hop);
    deposit(frame.from(2 * hop), hops.oldest, older, hop);
    deposit(frame.from(3 * hop), hops.middle, older.from(hop), hop);
    dsp_buffer_copy(hops.oldest, in, hop);
}

size_t strideOf(const stft_config& config) {
    return config.window ? config.window->length / config.frameSize : 0;
}

/// `in`, or a copy of it if building the frame would overwrite it.
const float* safeInput(const float* in, const float* re, const float* im, float* scratch, size_t count) {
    if (in != re && in != im)
        return in;
    dsp_buffer_copy(scratch, in, count);
    return scratch;
}

/// Where to gather the output so as not to overwrite the frame.
float* safeOutput(float* out, const float* re, const float* im, float* scratch) {
    return out == re || out == im ? scratch : out;
}

}  // namespace

void stft_init(stft_state& state, float* scratch, const stft_config& config) {
    dsp_fft_init_tables();
    state = {.frameSize = config.frameSize,
             .window = config.window,
             .history = config.buffer,
             .stride = strideOf(config),
             .scratch = scratch};
}

void istft_init(stft_state& state, float* scratch, const stft_config& config) {
    stft_init(state, scratch, config);
}

void stft_process(stft_state& state, const float* in, float* re, float* im) {
    const size_t n = state.frameSize;
    in = safeInput(in, re, im, state.scratch, n / 2);
    if (state.window)
        stft_fill_frame_windowed(re, im, in, state.history, *state.window, n, state.stride);
    else
        stft_fill_frame(re, im, in, state.history, n);
    dsp_rfft_forward(re, im, re, im, nullptr, n);
}

void istft_process(stft_state& state, float* re, float* im, float* out) {
    const size_t n = state.frameSize;
    dsp_rfft_inverse(re, im, re, im, nullptr, n);
    if (!state.window) {
        dsp_interleave_complex_scaled(out, re, im, inverseScale(n), n / 2);
        return;
    }
    float* const gathered = safeOutput(out, re, im, state.scratch);
    istft_overlap_add_windowed(gathered, state.history, re, im, *state.window, n, state.stride);
    dsp_buffer_copy(out, gathered, n / 2);
}

void stft_process(stft_state& state, const band_table& io, size_t channel) {
    stft_process(state, io.in[channel], io.out[channel], io.outAux[channel]);
}

void istft_process(stft_state& state, const band_table& io, size_t channel) {
    istft_process(state, io.in[channel], io.inAux[channel], io.out[channel]);
}

void stft_frame_init(stft_frame_state& state, float* scratch, const stft_config& config) {
    dsp_fft_init_tables();
    state = {.window = config.window,
             .frameSize = config.frameSize,
             .stride = strideOf(config),
             .scratch = scratch};
    dsp_delay_line_init(state.ring, config.buffer, config.frameSize / 4 * 3);
}

void istft_frame_init(stft_frame_state& state, float* scratch, const stft_config& config) {
    stft_frame_init(state, scratch, config);
}

void stft_analyze_frame(stft_frame_state& state, const float* in, float* re, float* im) {
    const size_t n = state.frameSize;
    in = safeInput(in, re, im, state.scratch, n / 4);
    if (state.window)
        vec_read_ring_windowed(re, im, in, state.ring, *state.window, n, state.stride);
    else
        vec_read_ring(re, im, in, state.ring, n);
    dsp_rfft_forward(re, im, re, im, nullptr, n);
}

void stft_synthesize_frame(stft_frame_state& state, float* re, float* im, float* out) {
    const size_t n = state.frameSize;
    dsp_rfft_inverse(re, im, re, im, nullptr, n);
    if (!state.window) {
        vec_scale_spectrum_alt(out, re, im, n);
        return;
    }
    vec_scale_spectrum(re, im, *state.window, n, state.stride);
    float* const gathered = safeOutput(out, re, im, state.scratch);
    vec_overlap_add_ring(gathered, re, im, state.ring, n);
    dsp_buffer_copy(out, gathered, n / 4);
}

void stft_analyze_frame(stft_frame_state& state, const band_table& io, size_t channel) {
    stft_analyze_frame(state, io.in[channel], io.out[channel], io.outAux[channel]);
}

void stft_synthesize_frame(stft_frame_state& state, const band_table& io, size_t channel) {
    stft_synthesize_frame(state, io.in[channel], io.inAux[channel], io.out[channel]);
}

void stft_fill_frame(float* re, float* im, const float* in, float* history, size_t n) {
    fillFromHistory({re, im}, in, history, Flat{}, Flat{}, n);
}

void stft_fill_frame_windowed(float* re, float* im, const float* in, float* history, const dsp_window& window,
                              size_t n, size_t stride) {
    fillFromHistory({re, im}, in, history, falling(window, stride), rising(window, stride), n);
}

void istft_overlap_add_windowed(float* out, float* history, const float* re, const float* im,
                                const dsp_window& window, size_t n, size_t stride) {
    const FrameIn frame{re, im};
    const size_t hop = n / 2;
    const float scale = inverseScale(n);
    const Slope older = rising(window, stride);
    const Slope newer = falling(window, stride);
    collect(out, frame.from(hop), hop, [=](float x, size_t i) { return x * older[i] * scale + history[i]; });
    collect(history, frame, hop, [=](float x, size_t i) { return x * newer[i] * scale; });
}

void vec_read_ring(float* re, float* im, const float* in, dsp_delay_line& ring, size_t n) {
    fillFromRing({re, im}, in, ring, Flat{}, Flat{}, n);
}

void vec_read_ring_windowed(float* re, float* im, const float* in, dsp_delay_line& ring,
                            const dsp_window& window, size_t n, size_t stride) {
    fillFromRing({re, im}, in, ring, falling(window, stride), rising(window, stride), n);
}

void vec_scale_spectrum(float* re, float* im, const dsp_window& window, size_t n, size_t stride) {
    const FrameOut frame{re, im};
    weight(frame, falling(window, stride), inverseScale(n), n / 2);
    weight(frame.from(n / 2), rising(window, stride), inverseScale(n), n / 2);
}

void vec_scale_spectrum_alt(float* out, const float* re, const float* im, size_t n) {
    // Going upwards, the writes trail the reads: these start an eighth of a frame into their arrays.
    const float scale = inverseScale(n);
    collect(out, FrameIn{re, im}.from(n / 4), n / 4, [=](float x, size_t /*i*/) { return x * scale; });
}

void vec_overlap_add_ring(float* out, const float* re, const float* im, dsp_delay_line& ring, size_t n) {
    const FrameIn frame{re, im};
    const size_t hop = n / 4;
    const RingHops hops = turnRing(ring, hop);
    addFrame(out, hops.oldest, frame.from(2 * hop), hop);
    addFrame(hops.middle, hops.middle, frame.from(3 * hop), hop);
    addFrame(hops.newest, hops.newest, frame, hop);
    collect(hops.oldest, frame.from(hop), hop, [](float x, size_t /*i*/) { return x; });
}

}  // namespace qvapo
