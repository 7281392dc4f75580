#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/Hsp/RateStates.h"

// The interpolation rules behind the rate changers of CHspSystem.

namespace qvapo::hsp {

/// The Catmull-Rom spline through x[0] and x[1] at `fraction`; it also reads x[-1] and x[2].
template <typename Sample>
float cubicAt(const Sample* x, float fraction) {
    const auto before = static_cast<float>(x[-1]);
    const auto x0 = static_cast<float>(x[0]);
    const auto x1 = static_cast<float>(x[1]);
    const auto x2 = static_cast<float>(x[2]);
    const float back = before - x0;
    const float slope = (x1 - before) * 0.5f;
    const float quadratic = back + slope;
    const float cubic = (x2 - back - x1) * 0.5f + (x0 - x1);
    return ((quadratic - cubic * (1 - fraction)) * fraction + slope) * fraction + x0;
}

/// Moves the state past a block of n outputs and returns the position of the first.
float beginRatioBlock(CHspRatioState& state, uint32_t n);

/// The polyphase kernels of the converters. Row r of P interpolates (r + 0.5) / P of a sample past
/// tap 3. They are designed as the code is compiled, so no call builds or allocates them.
using InterpolationKernel = std::array<double, 8>;
const std::array<InterpolationKernel, 80>& kernelsTo48k();
const std::array<InterpolationKernel, 160>& kernelsTo96k();

}  // namespace qvapo::hsp
