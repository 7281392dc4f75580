#pragma once

// How the echo canceller learns. The coherence between a microphone and a reference decides whether the
// near end talks and how fast each band may adapt; a filter that makes things worse starts afresh.
// `c` is the index of a microphone. All of this runs inside aec_process().

#include "DSP/LumoDSP/VoiceCapture/Aec/AecState.h"

namespace qvapo {

/// One value for each reference.
using AecEnergies = std::array<float, kAecChannels>;

/// Forgets all that was learnt.
void aec_reset(AecState& state);

/// Forgets the echo paths of one microphone.
void aec_reset_channel_filters(AecState& state, size_t c);

/// The energy of `spectrum` in those bands from 600 to 2500 Hz that are coherent with each reference.
AecEnergies aec_coherent_energies(const AecState& state, size_t c, const AecSpectrum& spectrum);

/// Updates the statistics with the microphone's spectrum, and judges whether the near end talks.
/// Microphone 0 comes first in a hop: it also updates those of the references.
void aec_double_talk_detect(AecState& state, size_t c, const AecSpectrum& spectrum,
                            const AecEnergies& coherentEcho);

/// One step of the filters against `gradient`, the spectrum of the estimate minus the microphone.
void aec_filter_update(AecState& state, size_t c, const AecSpectrum& gradient);

/// Measures where the echo lies within each filter.
void aec_lag_estimate(AecState& state, size_t c);

/// Moves each reference delay a sample towards where the filters want it, and shifts them to match.
/// Returns whether any moved.
bool aec_delay_track(AecState& state);

/// The clockwise quarter turns of the phase over n bins.
int aec_quadrant_count(const float* re, const float* im, size_t n);

/// Makes a filter's response `samples` earlier.
void aec_twiddle_rotate(AecSpectrum& filter, int samples, size_t fftSize);

}  // namespace qvapo
