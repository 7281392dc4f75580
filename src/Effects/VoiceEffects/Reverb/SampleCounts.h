#pragma once

#include <cstdint>

#include "DSP/Primitives/Hsp/Arithmetic.h"

// From times to the whole numbers of samples that the reverb's lines and taps have.

namespace qvapo {

/// Rounds towards zero, except that an odd whole number loses 1. Every delay is tuned with this rounding.
constexpr int32_t toSampleCount(float samples) {
    return samples >= 0 ? hsp::roundSample(samples - 0.5f) : -hsp::roundSample(-samples - 0.5f);
}

/// Lines and delays are multiples of this, so that every block starts on a vector boundary.
inline constexpr uint32_t kDelayGranule = 8;

constexpr uint32_t toGranules(uint32_t samples) { return hsp::roundUp(samples, kDelayGranule); }

constexpr uint32_t toDelay(float samples) { return toGranules(toSampleCount(samples)); }

}  // namespace qvapo
