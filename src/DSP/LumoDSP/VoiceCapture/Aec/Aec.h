#pragma once

// The echo canceller: blocks of microphone and loudspeaker samples in, cleaned spectra out.

#include "DSP/LumoDSP/VoiceCapture/Aec/AecState.h"
#include "DSP/Primitives/BandTable.h"

namespace qvapo {

struct aec_config {
    uint32_t references = 1;              ///< 1 or 2
    uint32_t fftSize = kMaxVoiceFftSize;  ///< 512 or 1024
};

/// The window of the output spectra, which their synthesis needs too.
const dsp_window& aec_output_window(uint32_t fftSize);

/// Prepares a fresh state for blocks of `format.blockFrames`, a multiple of half the frame. It passes the
/// microphones until AEC_MODE changes, whatever that was set to before.
void aec_init(AecState& state, const core_config& format, const aec_config& config);

/// Silences the audio that it holds: the delayed references and the frames in hand. The echo paths, the
/// levels and the noise estimates stay, and so do the delays.
void aec_clear_history(AecState& state);

/// Takes effect with the next block.
core_status aec_set_param(AecState& state, uint32_t index, float value);

/// A live parameter, or one of the two indicators.
core_status aec_get_param(float& value, const AecState& state, uint32_t index);

/// Takes the pending parameters over now.
void aec_apply_params(AecState& state);

/// One block. `io.in` has the microphones and `io.inAux` the references. For each half frame of them,
/// `io.out` and `io.outAux` receive a spectrum as from stft_process(), of audio a quarter frame late.
void aec_process(AecState& state, const band_table& io);

/// A parameter record that stands on its own: the canceller does not read it.
struct aec_aux_state {
    float live = 0;
    float pending = 0;
};

/// Index 0 takes values from 0 to below 19.
core_status aec_aux_set_param(aec_aux_state& state, uint32_t index, float value);

}  // namespace qvapo
