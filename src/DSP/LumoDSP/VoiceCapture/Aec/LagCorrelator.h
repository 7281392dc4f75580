#pragma once

#include <array>
#include <span>
#include <vector>

#include "DSP/Primitives/Fft.h"

namespace qvapo {

/// Correlates a pattern with a longer signal at every fourth offset.
///
/// Split into their four phases, the two make four correlations at a quarter of the rate, whose sum is
/// the one wanted. Each is done by overlap-save, and the sum is formed before the inverse transform.
/// That is some thirty times cheaper than the dot products. Only reserve() allocates.
class LagCorrelator {
public:
    static constexpr size_t kGrid = 4;

    /// Makes room for signals of up to this length.
    void reserve(size_t signalLength);

    /// Entry j, of `offsets`, is the sum of signal[4 j + k] pattern[k]. The pattern's length is a multiple
    /// of 4, and at every offset it lies within the signal. The result lasts until the next call.
    std::span<const float> correlate(std::span<const float> signal, std::span<const float> pattern,
                                     size_t offsets);

private:
    static constexpr size_t kFftSize = g_fftMaxSize;
    static constexpr size_t kMaxTaps = kFftSize / 4;  ///< a longer pattern is taken in parts

    struct Spectrum {
        std::array<float, kFftSize / 2> re;
        std::array<float, kFftSize / 2> im;
    };
    using Phases = std::array<Spectrum, kGrid>;

    static void transformPhases(Phases& phases, std::span<const float> samples);
    void addSegment(std::span<const float> signal, std::span<float> sums);

    Phases pattern_{};
    Phases segment_{};
    Spectrum product_{};
    std::array<float, kFftSize> segmentSums_{};
    std::vector<float> sums_;
};

}  // namespace qvapo
