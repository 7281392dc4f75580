#pragma once

#include <span>

#include "DSP/Primitives/Biquad.h"

// Long cascades of second-order sections; the rules of Kernels.h hold here too.

namespace qvapo {

/// One channel's way through a cascade. `states` has an entry for each section.
struct dsp_cascade_channel {
    float* out = nullptr;
    const float* in = nullptr;
    dsp_biquad_state* states = nullptr;
};

/// Gives each channel exactly the samples of one dsp_biquad_process() for each section in turn, several
/// times as fast. Channels are worked in pairs, so one alone takes as long as two. No sections: a copy.
void dsp_biquad_cascade_process(std::span<const dsp_cascade_channel> channels,
                                std::span<const dsp_biquad_coefs> sections, size_t n);

}  // namespace qvapo
