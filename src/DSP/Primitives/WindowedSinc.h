#pragma once

#include <cmath>
#include <numbers>

// The two ingredients of a Kaiser-windowed low-pass. For designing tables, not for the processing thread.

namespace qvapo {

inline double sinc(double x) { return x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

/// The modified Bessel function of order 0; exact to double precision for arguments up to 10.
inline double besselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 25; ++k) {
        term *= x * x / (4.0 * k * k);
        sum += term;
    }
    return sum;
}

}  // namespace qvapo
