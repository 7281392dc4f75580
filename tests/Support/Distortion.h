#pragma once

#include <cmath>
#include <numbers>

#include "Support/Meters.h"

namespace qvapo::test {

/// THD+N: what is left of x without its component at `hz`, in dB relative to that component.
inline double distortionAndNoiseDb(Samples x, double hz, double sampleRate) {
    const std::complex<double> component = tone(x, hz, sampleRate);
    const Signal fundamental =
        sine(hz, sampleRate, x.size(), std::abs(component), std::arg(component) + std::numbers::pi / 2);
    return rmsDb(mixed(x, fundamental, -1)) - rmsDb(fundamental);
}

}  // namespace qvapo::test
