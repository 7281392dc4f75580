#pragma once

#include <cstddef>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Kernels.h"
#include "DSP/Primitives/WindowTables.h"

// Short-time spectra, in two framings. Spectra are packed as in Fft.h, in two arrays of N/2.
//
// A frame is transformed rotated by half its length, newer half first, which puts the peak of the window at
// time 0 and multiplies bin k by (-1)^k. Synthesis overwrites the spectrum that it is given.
//
// Initialise while configuring; each processing call then takes one hop and allocates nothing.

namespace qvapo {

/// What a framing is initialised with. The memory stays the caller's, who also zeroes it.
struct stft_config {
    size_t frameSize = 0;                ///< N, a power of two up to 2048
    const dsp_window* window = nullptr;  ///< null for none; else at least N long
    float* buffer =
        nullptr;  ///< N/2 samples for half overlap, 3N/4 for quarter hops; unwindowed synthesis needs none
};

// ---- Half overlap: hops of N/2, N from 8. With a cosine window both ways the input returns N/2 samples
// late; with no window it returns at once.

struct stft_state {
    size_t frameSize = 0;
    const dsp_window* window = nullptr;
    float* history = nullptr;  ///< analysis: the previous hop; synthesis: the half that awaits its overlap
    size_t stride = 0;         ///< window entries per sample
    float* scratch = nullptr;  ///< N/2 floats, needed only when the samples share an array with the spectrum
};

void stft_init(stft_state& state, float* scratch, const stft_config& config);
void istft_init(stft_state& state, float* scratch, const stft_config& config);

void stft_process(stft_state& state, const float* in, float* re, float* im);
void istft_process(stft_state& state, float* re, float* im, float* out);

/// The same on one channel of a table: from `in` to `out` and `outAux`, or from `in` and `inAux` to `out`.
void stft_process(stft_state& state, const band_table& io, size_t channel = 0);
void istft_process(stft_state& state, const band_table& io, size_t channel = 0);

// ---- Quarter hops: hops of N/4, N from 16. With a cosine window both ways the input returns 3N/4 samples
// late and at twice its level; with no window it returns at once and unchanged.

struct stft_frame_state {
    const dsp_window* window = nullptr;
    size_t frameSize = 0;
    size_t stride = 0;
    dsp_delay_line ring;       ///< three hops, the oldest at the cursor
    float* scratch = nullptr;  ///< as in stft_state
};

void stft_frame_init(stft_frame_state& state, float* scratch, const stft_config& config);
void istft_frame_init(stft_frame_state& state, float* scratch, const stft_config& config);

void stft_analyze_frame(stft_frame_state& state, const float* in, float* re, float* im);
void stft_synthesize_frame(stft_frame_state& state, float* re, float* im, float* out);

void stft_analyze_frame(stft_frame_state& state, const band_table& io, size_t channel = 0);
void stft_synthesize_frame(stft_frame_state& state, const band_table& io, size_t channel = 0);

// ---- The stages on the time side of the transform. `re` and `im` hold the even and odd samples of a rotated
// frame of n samples, and must not be the array of samples in time order.

/// Builds the frame from the history and a new half, which becomes the history.
void stft_fill_frame(float* re, float* im, const float* in, float* history, size_t n);
void stft_fill_frame_windowed(float* re, float* im, const float* in, float* history, const dsp_window& window,
                              size_t n, size_t stride);

/// Windows the frame and scales it by 2/n. Its older half plus the history goes out; its newer half is kept.
void istft_overlap_add_windowed(float* out, float* history, const float* re, const float* im,
                                const dsp_window& window, size_t n, size_t stride);

/// Builds the frame from the ring and a new quarter, which replaces the oldest one in the ring.
void vec_read_ring(float* re, float* im, const float* in, dsp_delay_line& ring, size_t n);
void vec_read_ring_windowed(float* re, float* im, const float* in, dsp_delay_line& ring,
                            const dsp_window& window, size_t n, size_t stride);

/// Windows the frame and scales it by 2/n, in place.
void vec_scale_spectrum(float* re, float* im, const dsp_window& window, size_t n, size_t stride);

/// The newest quarter of the frame, scaled by 2/n. Here `out` may be `re` or `im`.
void vec_scale_spectrum_alt(float* out, const float* re, const float* im, size_t n);

/// Adds the frame to the ring and puts out the quarter that is then complete.
void vec_overlap_add_ring(float* out, const float* re, const float* im, dsp_delay_line& ring, size_t n);

}  // namespace qvapo
