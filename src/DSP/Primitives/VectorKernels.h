#pragma once

#include <cmath>
#include <cstddef>

// Kernels over pairs of arrays, mostly the real and imaginary parts of a spectrum packed as in Fft.h. `n`
// counts the entries of one array, and the rules of Kernels.h hold here too.

namespace qvapo {

/// The sum of a^2 + b^2.
float vec_sum_of_squares(const float* a, const float* b, size_t n);

// In the three products, entry 0 is two real values, DC and Nyquist, each multiplied on its own.

/// out = a * b.
void vec_complex_multiply(float* outRe, float* outIm, const float* aRe, const float* aIm, const float* bRe,
                          const float* bIm, size_t n);

/// acc += a * b.
void vec_complex_multiply_accumulate(float* accRe, float* accIm, const float* aRe, const float* aIm,
                                     const float* bRe, const float* bIm, size_t n);

/// a *= b.
void vec_multiply_add_pairs(float* aRe, float* aIm, const float* bRe, const float* bIm, size_t n);

/// out = in * gains, a real gain for each bin; gains[0] serves both DC and Nyquist.
void vec_multiply_pairs(float* outRe, float* outIm, const float* inRe, const float* inIm, const float* gains,
                        size_t n);

/// out = gainX * x + gainY * y.
void vec_mix_two_by_two(float* outRe, float* outIm, const float* xRe, const float* xIm, const float* yRe,
                        const float* yIm, float gainX, float gainY, size_t n);

/// out = in * gain.
void vec_scale_copy_pair(float* outA, float* outB, const float* inA, const float* inB, float gain, size_t n);

/// Skips a copy onto itself.
void vec_copy_pair(float* outRe, float* outIm, const float* inRe, const float* inIm, size_t n);

/// Copies from the first byte to the last.
void vec_copy_bytes(void* target, const void* source, size_t bytes);

/// The powers of `count` bins from DC up. With an odd count the last one is the Nyquist bin's, so N/2 + 1
/// gives them all.
void vec_power_spectrum(float* out, const float* re, const float* im, size_t count);

/// The cosine and sine of pi * halfTurns, to within 1e-6. Returns the angle reduced to [-1, 1).
/// Inline, as its callers need it for every bin.
inline float fast_sin_cos(float& cosine, float& sine, float halfTurns) {
    // sin(pi x) for x from -0.5 to 0.5
    const auto polynomial = [](float x) {
        const float x2 = x * x;
        return x *
               (3.1415925f + x2 * (-5.167707f + x2 * (2.5500314f + x2 * (-0.5980452f + x2 * 0.07722013f))));
    };
    // With plain SSE2, std::floor() is a library call. From 2^23 up every float is whole.
    const auto roundDown = [](float x) {
        const float truncated = std::abs(x) < 0x1p23f ? static_cast<float>(static_cast<int>(x)) : x;
        return truncated > x ? truncated - 1.0f : truncated;
    };
    const float turns = (halfTurns + 1.0f) * 0.5f;
    const float reduced = 2.0f * (turns - roundDown(turns)) - 1.0f;
    cosine = polynomial(0.5f - std::abs(reduced));
    sine = polynomial(std::abs(reduced) > 0.5f ? std::copysign(1.0f, reduced) - reduced : reduced);
    return reduced;
}

}  // namespace qvapo
