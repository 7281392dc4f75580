#pragma once

#include <array>

#include "DSP/LumoDSP/VoiceCapture/Aec/AecPostFilter.h"
#include "DSP/Primitives/WindowTables.h"

namespace qvapo {

inline constexpr size_t kAecMaxHop = kMaxVoiceFftSize / 4;

/// Turns spectra of the echo estimate into samples, a quarter of a frame at a time. The circular
/// convolution spoils the older half of a frame, so only the newer half is used, under a Hann window
/// that also hides the changes of the filter.
struct aec_frame {
    size_t fftSize = 0;
    std::array<float, 2 * kAecMaxHop> window{};
    std::array<float, kAecMaxHop> overlap{};
};

/// `squaredCosine` is at least half a frame long.
void aec_frame_init(aec_frame& frame, size_t fftSize, const dsp_window& squaredCosine);

/// `echo` receives the estimate for the previous hop, and `unwindowed` the newer half of the frame: that
/// hop and the current one. The spectrum is used up.
void aec_frame_process(aec_frame& frame, AecSpectrum& spectrum, float* echo, float* unwindowed);

/// The same for a last hop: `echo` receives only the fading end of the frame before, and nothing is kept.
void aec_frame_flush(aec_frame& frame, AecSpectrum& spectrum, float* echo, float* unwindowed);

}  // namespace qvapo
