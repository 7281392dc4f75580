#pragma once

#include <limits>
#include <ostream>

// Samples that no real audio holds, for the tests of the ways by which audio from outside enters a chain.

namespace qvapo::test {

/// A sample from outside, and what a chain takes it for: 0 if it is not finite, and 1000 (+60 dBFS) with its
/// sign if it is finite but beyond that.
struct OutsideSample {
    float value;
    float takenAs;

    friend std::ostream& operator<<(std::ostream& out, const OutsideSample& sample) {
        return out << sample.value << " taken as " << sample.takenAs;
    }
};

inline constexpr OutsideSample kOutsideSamples[] = {
    {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    {-std::numeric_limits<float>::infinity(), 0.0f},
    {std::numeric_limits<float>::max(), 1000.0f},
    {-1e20f, -1000.0f},
};

}  // namespace qvapo::test
