#pragma once

#include <complex>
#include <functional>

#include "Support/Signals.h"

// A listener for the tests. Its head is the exact series for a plane wave on a rigid sphere, which
// shares nothing with the one-pole approximation that the product's filters are designed from.

namespace qvapo::test {

struct EarPair {
    std::complex<double> left;
    std::complex<double> right;
};

/// The frequency response from one source to the two ears.
using Hearing = std::function<EarPair(double hz)>;

/// A real source; positive azimuths are to the left.
Hearing sourceAt(double azimuthDegrees);

/// A stereo impulse response played straight into the ears, or over loudspeakers at +-`speakerDegrees`.
Hearing overHeadphones(Samples left, Samples right, double sampleRate);
Hearing overLoudspeakers(Samples left, Samples right, double sampleRate, double speakerDegrees = 30);

/// What places a source. Time and level differences are positive for a source on the left.
struct EarCues {
    double itdMicroseconds;  ///< interaural phase delay at 500 Hz
    double ildDb;            ///< ratio of the ears' energies over 2-6 kHz
    double trebleDb;         ///< the louder ear's mean energy over 4-12 kHz
};

EarCues cuesOf(const Hearing& hearing);

/// The mean over a band of the left ear's level above the right ear's.
double meanSeparationDb(const Hearing& hearing, double lowHz, double highHz);

/// The first `frames` samples of every channel after the earliest onset: the sound before a room answers.
Audio directSound(const Audio& response, size_t frames = 120);

}  // namespace qvapo::test
