// CHspSystem: the real FFT in its packed layout, and per-bin measures and gains.

#include <algorithm>
#include <cmath>

#include "DSP/Primitives/Fft.h"
#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/HspVariants.h"

namespace qvapo {
namespace {

/// These transforms have no set-up call, so the tables are filled at load and not by the first block.
[[maybe_unused]] const bool kTablesFilled = (dsp_fft_init_tables(), true);

// The shared FFT works on two half-length arrays: even and odd samples, or real and imaginary parts
// with the Nyquist bin in the place of Im X[0]. Only the layout is changed here.

void forwardPacked(float* buf, float* scratch, uint32_t size) {
    // `scratch` must hold `size` floats: the real parts fill its first half and the imaginary
    // parts its second. Since the halves adjoin, re[half] is im[0], the slot that holds the
    // Nyquist value after the transform.
    const uint32_t half = size / 2;
    float* re = scratch;
    float* im = scratch + half;
    dsp_deinterleave_complex(re, im, buf, size);
    dsp_rfft_forward(re, im, re, im, nullptr, size);
    // One value more than half, so the Nyquist value in im[0] comes along and lands at buf[half].
    std::copy_n(re, half + 1, buf);
    // The reversal puts Im X[k] at buf[size - k]: for 1024 points Im X[1] goes to buf[1023] and Im
    // X[511] to buf[513].
    std::reverse_copy(im + 1, im + half, buf + half + 1);
}

// Undoes the packing of forwardPacked() step by step. The spectrum in `buf` is replaced by samples
// and `scratch` is overwritten, so neither survives the call.
void inversePacked(float* buf, float* scratch, uint32_t size) {
    const uint32_t half = size / 2;
    float* re = scratch;
    float* im = scratch + half;
    std::copy_n(buf, half + 1, re);
    std::reverse_copy(buf + half + 1, buf + size, im + 1);
    dsp_rfft_inverse(re, im, re, im, nullptr, size);
    // Scaling and interleaving share one pass. The factor is 2 / size, for example 1/512 for 1024
    // points; forwardPacked() applies none.
    dsp_interleave_complex_scaled(buf, re, im, 1.0f / static_cast<float>(half), size);
}

void conjugatePacked(float* spectrum, uint32_t size) {
    // Imaginary parts start just above the Nyquist bin. The values up to size / 2 are real parts
    // and keep their sign, so a second call restores the spectrum.
    for (size_t i = size / 2 + 1; i < size; ++i)
        spectrum[i] = -spectrum[i];
}

// The measures take their roots and quotients in `Real`.

template <typename Real>
Real magnitude(Real re, Real im) {
    // In double, the squares of two finite floats neither overflow nor vanish; in float, the range
    // of the inputs is narrower.
    return std::sqrt(re * re + im * im);
}

// Compares two packed spectra bin by bin. As the magnitude of a product is the product of the
// magnitudes, the similarity 2|X1||X2| / (|X1|² + |X2|²) depends on levels and not on phase:
// powers 1 and 4 give 2 * 2 / 5 = 0.8, equal powers give 1. The five outputs hold size / 2 values
// each, without a Nyquist bin.
template <typename Real>
void coherence(float* power1, float* power2, float* crossRe, float* crossIm, float* similarity,
               const float* spec1, const float* spec2, float floor, uint32_t size) {
    if (size == 0)
        return;
    // Bin 0 is not measured: packed, it has no imaginary part, and its index size - 0 would lie
    // past the end. It gets fixed values instead.
    power1[0] = power2[0] = crossRe[0] = crossIm[0] = 0;
    similarity[0] = 1;
    for (size_t k = 1; k < size / 2; ++k) {
        const float re1 = spec1[k], im1 = spec1[size - k];
        const float re2 = spec2[k], im2 = spec2[size - k];
        power1[k] = re1 * re1 + im1 * im1;
        power2[k] = re2 * re2 + im2 * im2;
        crossRe[k] = re1 * re2 - im1 * im2;
        crossIm[k] = re1 * im2 + im1 * re2;
        const float total = power1[k] + power2[k];
        // A bin quieter than `floor` counts as fully similar. A floor above 0 also keeps the
        // quotient from becoming 0 / 0.
        similarity[k] =
            total >= floor ? static_cast<float>(2 * magnitude<Real>(crossRe[k], crossIm[k]) / total) : 1;
    }
}

// Measures how far the phase of the cross product varies over time. One block alone has a cross
// magnitude equal to the root of its powers, which gives 0. With memory 0.5, means starting at 0,
// powers of 1 and cross values 1 and then -1, the mean powers reach 0.75 and the mean cross -0.25,
// so the result is 1 - 0.25 / 0.75, about 0.67.
template <typename Real>
void decorrelation(float* out, float* meanPower1, float* meanPower2, float* meanCrossRe, float* meanCrossIm,
                   const float* power1, const float* power2, const float* crossRe, const float* crossIm,
                   float memory, float floor, uint32_t size) {
    const uint32_t bins = size / 2;
    const auto smooth = [&](float* mean, const float* value) {
        const auto follow = [memory](float old, float x) {
            // `memory` is the share of the old mean that stays: with 0.9, a mean of 1 followed by
            // a value of 0 becomes 0.9.
            const float next = memory * old + (1 - memory) * x;
            return hsp::hasFaded(next) ? 0 : next;
        };
        hsp::mapSamples(mean, bins, follow, mean, value);
    };
    // All four means need the same `memory` and must be updated together, before the loop below.
    // Otherwise the cross magnitude could exceed the root of the powers and the result turn
    // negative.
    smooth(meanPower1, power1);
    smooth(meanPower2, power2);
    smooth(meanCrossRe, crossRe);
    smooth(meanCrossIm, crossIm);
    for (size_t k = 0; k < bins; ++k) {
        // Both means must reach the floor. With a floor above 0, this also rules out a division by
        // zero.
        const bool audible = meanPower1[k] >= floor && meanPower2[k] >= floor;
        // The first factor is widened before the multiplication, so in double the product of two
        // large float powers does not overflow.
        out[k] = audible ? static_cast<float>(1 - magnitude<Real>(meanCrossRe[k], meanCrossIm[k]) /
                                                      std::sqrt(Real{meanPower1[k]} * meanPower2[k]))
                         : 0;
    }
}

}  // namespace

void CHspSystem::RealFftForward1024(float* buf, float* scratch) const { forwardPacked(buf, scratch, 1024); }
void CHspSystem::RealFftInverse1024(float* buf, float* scratch) const { inversePacked(buf, scratch, 1024); }
void CHspSystem::RealFftForward2048(float* buf, float* scratch) const { forwardPacked(buf, scratch, 2048); }
void CHspSystem::RealFftInverse2048(float* buf, float* scratch) const { inversePacked(buf, scratch, 2048); }

void CHspSystem::RealToComplexInPlace(float* buf, uint32_t n) const {
    // Goes from the last sample down, because each write at 2 * i would otherwise destroy a sample
    // not yet read. `buf` must have room for 2 * n floats.
    for (size_t i = n; i-- > 0;) {
        buf[2 * i] = buf[i];
        buf[2 * i + 1] = 0;
    }
}

void CHspSystem::ComplexToReal(float* out, const float* in, uint32_t n) const {
    // Goes upwards: the write at i never passes the read at 2 * i, which is what lets
    // ComplexToRealInPlace() pass one buffer as both.
    for (size_t i = 0; i < n; ++i)
        out[i] = in[2 * i];
}

void CHspSystem::ComplexToRealInPlace(float* buf, uint32_t n) const { ComplexToReal(buf, buf, n); }

void CHspSystem::PackHalfSpectrum(float* out, const float* in, uint32_t size) const {
    // Above the middle, the imaginary part of the mirrored bin is taken from bin k with its sign
    // turned, as the spectrum of a real signal is conjugate symmetric. For size 8, out[5] is -Im
    // X[5], which equals Im X[3].
    for (size_t k = 0; k < size; ++k)
        out[k] = k <= size / 2 ? in[2 * k] : -in[2 * k + 1];
}

void CHspSystem::UnpackHalfSpectrum(float* out, const float* in, uint32_t size) const {
    if (size == 0)
        return;
    // Writes to `out` run ahead of the reads from `in`, so the two must not overlap. `out`
    // receives 2 * size floats.
    const auto setBin = [out](size_t k, float re, float im) {
        out[2 * k] = re;
        out[2 * k + 1] = im;
    };
    setBin(0, in[0], 0);
    setBin(size / 2, in[size / 2], 0);
    for (size_t k = 1; k < size / 2; ++k) {
        setBin(k, in[k], in[size - k]);
        // The upper half is the conjugate mirror of the lower one, as for any real signal.
        setBin(size - k, in[k], -in[size - k]);
    }
}

void CHspSystem::ComputeCoherence(float* power1, float* power2, float* crossRe, float* crossIm,
                                  float* similarity, const float* spec1, const float* spec2, float floor,
                                  uint32_t size) const {
    coherence<double>(power1, power2, crossRe, crossIm, similarity, spec1, spec2, floor, size);
}

void CHspSystem::ApplySpectralMask(float* out, const float* in, const float* mask, uint32_t split,
                                   float weight, float nyquistGain, float gain, float lowGain,
                                   uint32_t size) const {
    if (size == 0)
        return;
    const size_t half = size / 2;
    // Keeps the split between bin 1 and the Nyquist bin, so neither loop touches DC or runs past
    // the middle: for size 2048, a split of 0 becomes 1 and one of 5000 becomes 1024.
    const size_t firstMasked = std::max<size_t>(std::min<size_t>(split, half), 1);
    // Real and imaginary parts of a bin lie at k and size - k and take the same gain. Each value
    // is read and written at one index, so `out` may be `in`.
    const auto scaleBins = [=](size_t first, size_t end, auto gainOfBin) {
        for (size_t k = first; k < end; ++k)
            out[k] = gainOfBin(k) * in[k];
        for (size_t k = first; k < end; ++k)
            out[size - k] = gainOfBin(k) * in[size - k];
    };
    out[0] = in[0];
    scaleBins(1, firstMasked, [=](size_t) { return lowGain; });
    // `weight` blends between the mask and a flat gain: with weight 0.5, gain 2 and mask 0.4, the
    // bin is scaled by 0.4 + 1 = 1.4.
    scaleBins(firstMasked, half, [=](size_t k) { return weight * gain * mask[k] + (1 - weight) * gain; });
    out[half] = nyquistGain * in[half];
}

void CHspSystem::ComputeSmoothedDecorrelation(float* out, float* meanPower1, float* meanPower2,
                                              float* meanCrossRe, float* meanCrossIm, const float* power1,
                                              const float* power2, const float* crossRe, const float* crossIm,
                                              float memory, float floor, uint32_t size) const {
    decorrelation<double>(out, meanPower1, meanPower2, meanCrossRe, meanCrossIm, power1, power2, crossRe,
                          crossIm, memory, floor, size);
}

// This variant's packed spectra carry imaginary parts of the opposite sign. They must return
// through the inverse of the same class; the base class's inverse would yield the signal reversed
// in time.
void CHspSystemSSE::RealFftForward1024(float* buf, float* scratch) const {
    forwardPacked(buf, scratch, 1024);
    conjugatePacked(buf, 1024);
}

void CHspSystemSSE::RealFftInverse1024(float* buf, float* scratch) const {
    // The sign is turned back before the transform, since inversePacked() expects the convention
    // of forwardPacked().
    conjugatePacked(buf, 1024);
    inversePacked(buf, scratch, 1024);
}

void CHspSystemSSE::RealFftForward2048(float* buf, float* scratch) const {
    forwardPacked(buf, scratch, 2048);
    conjugatePacked(buf, 2048);
}

void CHspSystemSSE::RealFftInverse2048(float* buf, float* scratch) const {
    conjugatePacked(buf, 2048);
    inversePacked(buf, scratch, 2048);
}

void CHspSystemSSE::ComputeCoherence(float* power1, float* power2, float* crossRe, float* crossIm,
                                     float* similarity, const float* spec1, const float* spec2, float floor,
                                     uint32_t size) const {
    coherence<float>(power1, power2, crossRe, crossIm, similarity, spec1, spec2, floor, size);
}

void CHspSystemSSE::ComputeSmoothedDecorrelation(float* out, float* meanPower1, float* meanPower2,
                                                 float* meanCrossRe, float* meanCrossIm, const float* power1,
                                                 const float* power2, const float* crossRe,
                                                 const float* crossIm, float memory, float floor,
                                                 uint32_t size) const {
    decorrelation<float>(out, meanPower1, meanPower2, meanCrossRe, meanCrossIm, power1, power2, crossRe,
                         crossIm, memory, floor, size);
}

}  // namespace qvapo
