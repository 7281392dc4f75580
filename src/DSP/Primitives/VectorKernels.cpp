/*
 * Multiplies, mixes, scales and copies pairs of arrays, and computes powers. Most kernels hand a
 * lambda to forEachSample() or sumOverSamples(), which call it with a position `at` that loads and
 * stores there. Entry 0 of a packed spectrum is two separate real values, so the complex products
 * share packedProduct(), which treats it apart, and vec_power_spectrum() does the same for itself.
 */
#include "DSP/Primitives/VectorKernels.h"

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

/// out = `merge(out, a * b)`, where `merge(at, out, product)` loads what it needs of the output.
template <class Merge>
void packedProduct(float* outRe, float* outIm, const float* aRe, const float* aIm, const float* bRe,
                   const float* bIm, size_t n, Merge merge) {
    // Entry 0 is read before the loop, so an empty array has to leave here.
    if (n == 0)
        return;
    // Entry 0 goes through the loop too, which keeps that in whole groups of four, and is then put right.
    const float dc = merge(OneSample{0}, outRe, aRe[0] * bRe[0]);
    // Both values are taken before the loop, which overwrites entry 0 of the output, and that may
    // also be an input or the accumulator. With a = (2, 3) and b = (4, 5) at entry 0 the loop
    // stores the complex product (-7, 22), and the lines after it replace that by (8, 15).
    const float nyquist = merge(OneSample{0}, outIm, aIm[0] * bIm[0]);
    // Both parts are computed before either is stored, so the output may be one of the inputs.
    forEachSample(n, [=](auto at) {
        const auto re = at.load(aRe) * at.load(bRe) - at.load(aIm) * at.load(bIm);
        const auto im = at.load(aRe) * at.load(bIm) + at.load(aIm) * at.load(bRe);
        at.store(outRe, merge(at, outRe, re));
        at.store(outIm, merge(at, outIm, im));
    });
    outRe[0] = dc;
    outIm[0] = nyquist;
}

auto power(auto at, const float* re, const float* im) {
    return at.load(re) * at.load(re) + at.load(im) * at.load(im);
}

}  // namespace

// Entry 0 needs no special care: its sum is the square of DC plus the square of Nyquist.
float vec_sum_of_squares(const float* a, const float* b, size_t n) {
    return sumOverSamples(n, [=](auto at) { return power(at, a, b); });
}

void vec_complex_multiply(float* outRe, float* outIm, const float* aRe, const float* aIm, const float* bRe,
                          const float* bIm, size_t n) {
    packedProduct(outRe, outIm, aRe, aIm, bRe, bIm, n,
                  [](auto, const float*, auto product) { return product; });
}

void vec_complex_multiply_accumulate(float* accRe, float* accIm, const float* aRe, const float* aIm,
                                     const float* bRe, const float* bIm, size_t n) {
    packedProduct(accRe, accIm, aRe, aIm, bRe, bIm, n,
                  [](auto at, const float* acc, auto product) { return at.load(acc) + product; });
}

// Works in place because packedProduct() loads each entry before it stores there.
void vec_multiply_add_pairs(float* aRe, float* aIm, const float* bRe, const float* bIm, size_t n) {
    vec_complex_multiply(aRe, aIm, aRe, aIm, bRe, bIm, n);
}

void vec_multiply_pairs(float* outRe, float* outIm, const float* inRe, const float* inIm, const float* gains,
                        size_t n) {
    forEachSample(n, [=](auto at) {
        const auto gain = at.load(gains);
        at.store(outRe, at.load(inRe) * gain);
        at.store(outIm, at.load(inIm) * gain);
    });
}

void vec_mix_two_by_two(float* outRe, float* outIm, const float* xRe, const float* xIm, const float* yRe,
                        const float* yIm, float gainX, float gainY, size_t n) {
    forEachSample(n, [=](auto at) {
        at.store(outRe, gainX * at.load(xRe) + gainY * at.load(yRe));
        at.store(outIm, gainX * at.load(xIm) + gainY * at.load(yIm));
    });
}

void vec_scale_copy_pair(float* outA, float* outB, const float* inA, const float* inB, float gain, size_t n) {
    dsp_buffer_scale(outA, inA, gain, n);
    dsp_buffer_scale(outB, inB, gain, n);
}

void vec_copy_pair(float* outRe, float* outIm, const float* inRe, const float* inIm, size_t n) {
    dsp_buffer_copy(outRe, inRe, n);
    dsp_buffer_copy(outIm, inIm, n);
}

// The order matters when the ranges overlap. A target below its source gets a true copy; a target
// one byte above it gets the first byte repeated, so 1 2 3 becomes 1 1 1.
void vec_copy_bytes(void* target, const void* source, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        static_cast<std::byte*>(target)[i] = static_cast<const std::byte*>(source)[i];
}

void vec_power_spectrum(float* out, const float* re, const float* im, size_t count) {
    if (count == 0)
        return;
    const float dc = re[0] * re[0];
    const float nyquist = im[0] * im[0];
    // An odd count leaves its last entry out of the loop, as the inputs end before it. For N = 8
    // and count = 5 the loop covers bins 0 to 3 and out[4] gets the Nyquist power, read beforehand
    // in case `out` is one of the inputs.
    forEachSample(count - count % 2, [=](auto at) { at.store(out, power(at, re, im)); });
    out[0] = dc;
    if (count % 2 != 0)
        out[count - 1] = nyquist;
}

}  // namespace qvapo
