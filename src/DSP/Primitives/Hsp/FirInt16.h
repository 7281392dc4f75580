#pragma once

#include <array>
#include <cstdint>

namespace qvapo {

/// A 25-tap filter from 16-bit samples into 32-bit accumulators, prepared by `CHspSystem::SetFirInt16`
/// and only read while filtering. Output i gains the sum of h[k] * in[i - delay - 4 - k] / 16384, where
/// h is the Q15 coefficients times the gain.
///
/// The filter keeps no history: the caller provides delay + 28 samples in front of in[0], or up to
/// delay + 40 for the processor variants.
struct FirInt16State {
    static constexpr uint32_t kTaps = 25;
    static constexpr uint32_t kWindowLead = 28;  ///< how far a window starts before its delayed output

    /// The taps in reverse. The processor variants keep one shifted copy for each output of a group.
    alignas(16) std::array<int16_t, 320> image{};
    uint32_t delay = 0;   ///< in samples, less `phase`
    uint32_t phase = 0;   ///< the part of the delay that is folded into the image
    bool bypass = false;  ///< the gain is 0

    // For the stereo forms; set by the owner.
    bool swapOutputs = false;
    int16_t secondGain = 0;  ///< Q15, relative to the first output
};

}  // namespace qvapo
