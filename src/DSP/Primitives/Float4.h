#pragma once

#include <xmmintrin.h>

#include <cstddef>

// Four floats in one SSE register, and a loop that lets one formula serve both the wide body and the
// scalar tail of an element-wise kernel. Each lane rounds exactly as the scalar code does.

namespace qvapo {

/// Takes the arithmetic operators, also with a float on either side.
using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* from) { return _mm_loadu_ps(from); }
inline void store4(float* to, Float4 value) { _mm_storeu_ps(to, value); }
inline Float4 reversed(Float4 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

/// Lanes 0 and 2 (or 1 and 3) of `a`, then those of `b`.
inline Float4 evenLanes(Float4 a, Float4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
inline Float4 oddLanes(Float4 a, Float4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }

/// One position in a set of parallel buffers.
struct OneSample {
    size_t index;

    float load(const float* buffer) const { return buffer[index]; }
    void store(float* buffer, float value) const { buffer[index] = value; }
};

/// Four consecutive positions in a set of parallel buffers.
struct FourSamples {
    size_t index;

    Float4 load(const float* buffer) const { return load4(buffer + index); }
    void store(float* buffer, Float4 value) const { store4(buffer + index, value); }
};

/// Covers positions 0 to n - 1 with calls of `body(at)`, where `at` is a FourSamples or a OneSample.
/// Unlike a loop left to the compiler, it stays wide when an output is also an input. Capture by value:
/// a vector store may alias anything, so whatever is captured by reference is fetched again after it.
template <class Body>
[[gnu::always_inline]] inline void forEachSample(size_t n, Body body) {
    const size_t wide = n - n % 4;
#pragma GCC unroll 2
    for (size_t i = 0; i < wide; i += 4)
        body(FourSamples{i});
    for (size_t i = wide; i < n; ++i)
        body(OneSample{i});
}

/// The sum of `term(at)` over positions 0 to n - 1, gathered in eight partial sums.
template <class Term>
[[gnu::always_inline]] inline float sumOverSamples(size_t n, Term term) {
    const size_t wide = n - n % 8;
    Float4 first{};
    Float4 second{};
    for (size_t i = 0; i < wide; i += 8) {
        first += term(FourSamples{i});
        second += term(FourSamples{i + 4});
    }
    const Float4 lanes = first + second;
    float sum = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
    for (size_t i = wide; i < n; ++i)
        sum += term(OneSample{i});
    return sum;
}

}  // namespace qvapo
