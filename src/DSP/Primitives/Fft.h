#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

// The one FFT engine: radix 2, on separate arrays of real and imaginary parts, with no scaling.
//
// A real block of N samples is held as two arrays of N/2: the even samples in `re`, the odd ones in `im`.
// Its spectrum takes the same room, as bins 0 to N/2 - 1, with the Nyquist bin in im[0], where the
// imaginary part of DC would be. Any other packing is a matter of moving these values.
//
// Every transform uses its input arrays as work space. The outputs are either both the inputs or both other
// arrays. Nothing allocates, and any number of threads may transform at once.

namespace qvapo {

/// Real transforms take powers of two from 4 up to this; complex ones from 2 up to half of it.
inline constexpr size_t g_fftMaxSize = 2048;

/// Fills the shared tables on its first call. Call it while configuring: otherwise the first transform has to
/// do that work, on the processing thread.
void dsp_fft_init_tables();
void dsp_fft_init();

// `exponent` is a block exponent that the caller may keep, or null. An inverse transform lowers it by log2 of
// its gain; nothing else touches it.

/// X[k] = the sum of x[t] exp(-2 pi i k t / n).
void dsp_rfft_forward(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t n);

/// Gives n/2 times the block that has this spectrum.
void dsp_rfft_inverse(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t n);

/// Complex transforms of m points, in natural order. Forward and then inverse has a gain of m.
void dsp_cfft_forward(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t m);
void dsp_cfft_inverse(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t m);

/// Splits n samples in time order into their even and odd ones.
void dsp_deinterleave_complex(float* re, float* im, const float* in, size_t n);

/// The way back, with a gain. `out` may start where `re` or `im` does.
void dsp_interleave_complex_scaled(float* out, const float* re, const float* im, float gain, size_t n);

/// The same with a gain of 2.
void dsp_interleave_complex_x2(float* out, const float* re, const float* im, size_t n);

// ---- The tables, empty until they are filled

/// Half a turn of the negated sine and cosine: entry i belongs to the angle 2 pi i / 2048.
using dsp_fft_table = std::span<const float, g_fftMaxSize / 2>;
extern std::array<float, g_fftMaxSize / 2> g_fftSin;
extern std::array<float, g_fftMaxSize / 2> g_fftCos;

struct dsp_fft_table_set {
    dsp_fft_table sine;
    dsp_fft_table cosine;
};
inline constexpr dsp_fft_table_set g_fftTableSet{g_fftSin, g_fftCos};

/// Entry i is i with its 11 bits reversed.
extern std::array<uint32_t, g_fftMaxSize> g_fftBitrev;

/// Among `size` indices in bit-reversed order, the one after j is entry 2048 - size + j.
extern std::array<uint32_t, g_fftMaxSize> g_fftBitrevNext;

/// The three parts of dsp_fft_init_tables(): sine and cosine, g_fftBitrev, g_fftBitrevNext.
void dsp_fft_init_twiddles();
void dsp_fft_init_bitrev_a();
void dsp_fft_init_bitrev_b();

// ---- The stages of a transform, on m complex points. They need the tables filled.

/// All butterfly passes, in place; they leave the result in bit-reversed order.
void dsp_fft_butterflies_forward(float* re, float* im, const dsp_fft_table_set& tables, int* exponent,
                                 size_t m);
void dsp_fft_butterflies_inverse(float* re, float* im, const dsp_fft_table_set& tables, int* exponent,
                                 size_t m);

void dsp_bitrev_permute_inplace(float* re, float* im, size_t m);
void dsp_bitrev_permute_copy(float* outRe, float* outIm, const float* re, const float* im, size_t m);

/// From the complex transform of the even and odd samples to the spectrum of the real block, and back.
void dsp_rfft_forward_finish(float* re, float* im, const dsp_fft_table_set& tables, size_t m);
void dsp_rfft_inverse_prepare(float* re, float* im, const dsp_fft_table_set& tables, size_t m);

// ---- Index arithmetic

/// The lowest `bits` bits of `value`, in reverse order.
constexpr uint32_t dsp_bit_reverse(uint32_t value, uint32_t bits) {
    uint32_t reversedBits = 0;
    for (; bits > 0; --bits, value >>= 1)
        reversedBits = reversedBits << 1 | (value & 1);
    return reversedBits;
}

/// Rounded down; 0 for n = 0.
constexpr uint32_t dsp_log2(size_t n) { return static_cast<uint32_t>(std::bit_width(n | 1)) - 1; }

constexpr uint32_t dsp_pow2(uint32_t n) { return 1u << (n % 32); }

}  // namespace qvapo
