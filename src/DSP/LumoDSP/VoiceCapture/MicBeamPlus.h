#pragma once

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusState.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"

// The direction-finding beam former for two microphones. Each hop, it takes the phase of the coherent
// stretches of the cross-spectrum, fits a line through them to follow up to three sources
// (MicBeamPlusTracking.h), and weights each bin by which of those it belongs to (MicBeamPlusGains.h).
//
// One thread at a time. Allocates nothing.

namespace qvapo {

/// Starts afresh with the default parameters. Of `config` it takes the rate, which is at most 48 kHz.
void micbeam_plus_init(MicBeamPlusState& state, const core_config& config, uint32_t fftSize);

/// Takes effect with the next hop. A new spacing or angle clears the tracks.
core_status micbeam_plus_set_param(MicBeamPlusState& state, uint32_t index, float value);

/// Forgets the sound field. A hop of digital silence does this too.
void micbeam_plus_reset(MicBeamPlusState& state);

/// One split half-spectrum of each microphone; the beam goes to both outputs. Off, or without a pair, it
/// copies.
void micbeam_plus_process(MicBeamPlusState& state, const band_table& io);

/// Finds the phases and the frame level, smooths the spectra, and puts out microphone 0 with the mean
/// power of the two.
void micbeam_plus_analyze_cross_spectrum(MicBeamPlusState& state, const band_table& io);

/// Updates the presence, and makes the list of candidates.
void micbeam_plus_find_coherent_runs(MicBeamPlusState& state);

}  // namespace qvapo
