#pragma once

#include <array>
#include <cstddef>

// The three low-passes of the asynchronous rate converter. The first call of each function computes its
// filter, so it must not come from the processing thread; asrc_init() sees to that.

namespace qvapo {

/// A symmetric prototype of 1536 points, read as `taps` taps of `phases` phases.
struct AsrcInterpolator {
    static constexpr size_t kPoints = 1536;
    static constexpr size_t kCentre = kPoints / 2;
    static constexpr size_t kMaxTaps = 24;

    size_t taps = 0;
    size_t phases = 0;

    /// The prototype up to its centre, and a closing zero.
    std::array<float, kCentre + 2> half{};

    /// The same as the kernels want it: phases + 1 rows of taps, oldest sample first, with the output gain.
    std::array<float, kPoints + kMaxTaps> rows{};

    float point(size_t x) const { return half[x <= kCentre ? x : kPoints - x]; }
};

using AsrcDecimator = std::array<float, 108>;

/// For ratios up to about 1: 12 taps, gain 0.924, 3 dB down at 0.42 of the input rate.
const AsrcInterpolator& asrc_wide_filter();

/// For ratios up to about 2: 24 taps, gain 0.921, 3 dB down at 0.215 of the input rate.
const AsrcInterpolator& asrc_narrow_filter();

/// For a ratio of 3: gain 1.0065, flat to 0.14 and 60 dB down at 0.1675 of the input rate.
const AsrcDecimator& asrc_decimation_filter();

}  // namespace qvapo
