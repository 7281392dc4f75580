#pragma once

#include <complex>
#include <vector>

#include "Support/Signals.h"

// Measurements, in double precision and independent of the product's own kernels.

namespace qvapo::test {

/// 20 log10 of an amplitude ratio; -400 for 0.
double toDb(double amplitude);
double fromDb(double db);

double rms(Samples x);
double rmsDb(Samples x);
double peak(Samples x);
bool allFinite(Samples x);

/// The largest difference between two signals; infinite if their lengths differ or either holds a NaN.
double maxDifference(Samples a, Samples b);

/// The normalised correlation of two signals at lag 0, from -1 to 1.
double correlation(Samples a, Samples b);

/// The sum of output[lag + i] x input[i] for each lag from 0 to `maxLag`, through the transform.
std::vector<double> crossCorrelation(Samples output, Samples input, size_t maxLag);

/// The lag, up to `maxLag`, at which `output` correlates most strongly with `input`.
size_t delayOf(Samples output, Samples input, size_t maxLag);

/// Amplitude and phase of the component at `hz`, through a Hann window over all of x.
std::complex<double> tone(Samples x, double hz, double sampleRate);

/// The level of that component in dB, where a sine of amplitude 1 is 0 dB.
double toneDb(Samples x, double hz, double sampleRate);

/// The frequency response at `hz` of the system with this impulse response.
std::complex<double> responseAt(Samples impulseResponse, double hz, double sampleRate);
double responseDbAt(Samples impulseResponse, double hz, double sampleRate);

/// The plain discrete Fourier transform, bins 0 to N/2. Takes N squared steps.
std::vector<std::complex<double>> dft(Samples x);

/// The RMS level in dB of what x holds between two frequencies.
double bandLevelDb(Samples x, double lowHz, double highHz, double sampleRate);

/// The frequency of the strongest component of x.
double dominantHz(Samples x, double sampleRate);

}  // namespace qvapo::test
