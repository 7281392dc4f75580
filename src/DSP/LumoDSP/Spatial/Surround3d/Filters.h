#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "DSP/Primitives/Biquad.h"

// The fixed filters of the 3-D virtualizer. The FIRs are designed from the head of HeadModel.h.

namespace qvapo {

inline constexpr size_t kSurround3dMaxTaps = 64;

/// Element 0 weights the newest sample.
using surround3d_fir_taps = std::array<float, kSurround3dMaxTaps>;

/// The filters for the sum and for the difference of a mirrored pair of channels.
struct surround3d_pair_taps {
    surround3d_fir_taps sum{};
    surround3d_fir_taps difference{};
};

struct surround3d_filters {
    size_t taps = 0;

    struct {
        std::array<surround3d_pair_taps, 3> front{};  ///< at 30, 45 and 60 degrees
        std::array<float, 3> upperBandGain{};         ///< what continues each of those above the base band
        surround3d_pair_taps side;
        surround3d_pair_taps surround;
        surround3d_fir_taps centre{};
        surround3d_fir_taps backCentre{};
        dsp_biquad_coefs extraDirect;
        dsp_biquad_coefs extraDelayed;
    } headphones;

    /// For real speakers 30 degrees to each side.
    struct {
        surround3d_pair_taps front;
        surround3d_pair_taps side;
        surround3d_pair_taps surround;
        dsp_biquad2_coefs backCentre{};
    } speakers;
};

/// The filters for 44100 Hz, or else those for 48000 Hz. The first call designs both sets, so it must not
/// come from the processing thread.
const surround3d_filters& surround3d_filters_for(uint32_t sampleRate);

}  // namespace qvapo
