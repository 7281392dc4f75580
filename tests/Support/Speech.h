#pragma once

#include "Support/Signals.h"

// Test speech. The build has espeak-ng speak a few sentences in each of two voices, which say
// different things. The recordings hold nothing above 11 kHz, and their pauses are all but silent.

namespace qvapo::test {

enum class Voice {
    Male,    ///< pitch around 100 Hz
    Female,  ///< pitch around 200 Hz
};

/// `frames` samples of speech at any rate: sentences of 2 to 3 s, the first starting at once, with
/// pauses of 0.7 s, repeating after about 19 s. `activeRms` is the level while the voice sounds.
Signal speech(Voice voice, double sampleRate, size_t frames, double activeRms = 0.05);

/// Gaussian noise that falls by 3 dB an octave over the audio band, as the noise of a room does.
Signal pinkNoise(size_t frames, double rms, uint32_t seed = 1);

}  // namespace qvapo::test
