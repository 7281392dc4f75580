/*
 * Computes correlation sums at every fourth offset through FFTs. correlate() cuts the pattern into
 * parts and transforms each part once; addSegment() then takes one stretch of signal after
 * another, multiplies it with the part phase by phase and adds the usable results to sums_.
 * transformPhases() prepares both sides in the same layout. The spectra are members that are
 * overwritten as the work goes on, so an object serves one call at a time, and reserve() has to
 * come first, since it sets up the FFT tables and sums_.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/LagCorrelator.h"

#include <algorithm>

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Kernels.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {

// A signal of 1000 samples gets 251 entries, one for each multiple of 4 from 0 to 1000.
// correlate() takes its result from these, so `offsets` must not exceed them.
void LagCorrelator::reserve(size_t signalLength) {
    dsp_fft_init_tables();
    sums_.assign(signalLength / kGrid + 1, 0.0f);
}

/// The spectra of the four phases of as many samples as fit, followed by silence.
void LagCorrelator::transformPhases(Phases& phases, std::span<const float> samples) {
    // The transform takes the even samples of a phase in one array and the odd ones in the other, so
    // consecutive samples are dealt out over eight arrays.
    constexpr size_t kArrays = 2 * kGrid;
    // Sample i belongs in arrays[i % 8][i / 8]. Sample 13, for example, is the fourth of phase 1
    // and so an odd one: it goes to arrays[5][1], the imaginary side of that phase.
    std::array<float*, kArrays> arrays{};
    for (size_t phase = 0; phase < kGrid; ++phase) {
        arrays[phase] = phases[phase].re.data();
        arrays[kGrid + phase] = phases[phase].im.data();
    }
    const size_t count = std::min(samples.size(), kGrid * kFftSize);
    // Each round below transposes 32 samples, four entries of all eight arrays. 100 samples give
    // 12 entries this way, and the last 4 samples are dealt out singly.
    const size_t wideEntries = count / kArrays / 4 * 4;
    for (size_t entry = 0; entry < wideEntries; entry += 4) {
        for (size_t first = 0; first < kArrays; first += 4) {
            const float* const from = samples.data() + entry * kArrays + first;
            __m128 a = load4(from), b = load4(from + kArrays);
            __m128 c = load4(from + 2 * kArrays), d = load4(from + 3 * kArrays);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            store4(arrays[first] + entry, a);
            store4(arrays[first + 1] + entry, b);
            store4(arrays[first + 2] + entry, c);
            store4(arrays[first + 3] + entry, d);
        }
    }
    // The silence has to go in before the leftover samples, which it would otherwise wipe out.
    for (float* array : arrays)
        std::fill(array + wideEntries, array + kFftSize / 2, 0.0f);
    for (size_t i = wideEntries * kArrays; i < count; ++i)
        arrays[i % kArrays][i / kArrays] = samples[i];

    for (Spectrum& phase : phases)
        dsp_rfft_forward(phase.re.data(), phase.im.data(), phase.re.data(), phase.im.data(), nullptr,
                         kFftSize);
}

void LagCorrelator::addSegment(std::span<const float> signal, std::span<float> sums) {
    float* const re = product_.re.data();
    float* const im = product_.im.data();
    transformPhases(segment_, signal);
    for (size_t phase = 0; phase < kGrid; ++phase) {
        // The first phase overwrites what the previous segment left in product_, and the others
        // add to it. The transform is linear, so one inverse serves the sum of all four.
        const auto multiply = phase == 0 ? vec_complex_multiply : vec_complex_multiply_accumulate;
        multiply(re, im, segment_[phase].re.data(), segment_[phase].im.data(), pattern_[phase].re.data(),
                 pattern_[phase].im.data(), kFftSize / 2);
    }
    dsp_rfft_inverse(re, im, re, im, nullptr, kFftSize);
    dsp_interleave_complex_scaled(segmentSums_.data(), re, im, 1.0f, kFftSize);
    // Adds rather than stores, because every part of a long pattern contributes to the same
    // offsets. Results beyond sums.size() are dropped.
    dsp_multiply_add_scalar(sums.data(), sums.data(), segmentSums_.data(), 2.0f / kFftSize, sums.size());
}

std::span<const float> LagCorrelator::correlate(std::span<const float> signal, std::span<const float> pattern,
                                                size_t offsets) {
    const std::span<float> sums = std::span(sums_).first(offsets);
    std::ranges::fill(sums, 0.0f);
    for (size_t start = 0; start < pattern.size(); start += kGrid * kMaxTaps) {
        const auto part = pattern.subspan(start, std::min(pattern.size() - start, kGrid * kMaxTaps));
        transformPhases(pattern_, part);
        for (Spectrum& phase : pattern_)  // conjugated, which turns the convolution into a correlation
            dsp_buffer_scale(phase.im.data() + 1, phase.im.data() + 1, -1.0f, kFftSize / 2 - 1);

        // With T taps, a circular correlation is free of wrap-around at its first kFftSize - T + 1
        // lags. A full part has kFftSize / 4 taps, so each segment yields three quarters of
        // kFftSize, plus one.
        const size_t unwrapped = kFftSize - part.size() / kGrid + 1;
        for (size_t first = 0; first < offsets; first += unwrapped)
            addSegment(signal.subspan(start + kGrid * first),
                       sums.subspan(first, std::min(unwrapped, offsets - first)));
    }
    return sums;
}

}  // namespace qvapo
