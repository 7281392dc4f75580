#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Test signals. All are deterministic: the same arguments give the same samples on every machine.

namespace qvapo::test {

using Signal = std::vector<float>;  ///< one channel
using Audio = std::vector<Signal>;  ///< channels of equal length, in the order of their speaker bits
using Samples = std::span<const float>;

Signal sine(double hz, double sampleRate, size_t frames, double amplitude = 1.0, double phase = 0.0);

/// Frequencies a third of an octave apart from 25 Hz up to `belowHz`, each on an even number of Hz: over a
/// measured half-second, or any whole number of them, every one lies in a bin of its own, where a Hann window
/// gives the others nothing.
std::vector<double> thirdOctaveHz(double belowHz);

/// A steady sum of sines of amplitude 1 at these frequencies, with phases that spread the peaks of the sum.
Signal toneSum(const std::vector<double>& hz, double sampleRate, size_t frames);

/// White noise, uniform between -amplitude and +amplitude.
Signal noise(size_t frames, double amplitude = 1.0, uint32_t seed = 1);

/// White Gaussian noise.
Signal gaussianNoise(size_t frames, double rms, uint32_t seed = 1);

Signal impulse(size_t frames, size_t at = 0, float amplitude = 1.0f);

/// first, first + step, first + 2 step ...
Signal ramp(size_t frames, float first = 1.0f, float step = 1.0f);

/// A step for a ramp that tells each sample's place through a chain: every value exact, and for up to a
/// million samples within the 1000 beyond which a chain takes a sample from outside as that bound.
inline constexpr float kPlaceStep = 0x1p-10f;

/// kPlaceStep, 2 kPlaceStep ...
inline Signal placeRamp(size_t frames) { return ramp(frames, kPlaceStep, kPlaceStep); }

/// Independent noise in every channel.
Audio noiseAudio(size_t channels, size_t frames, double amplitude = 1.0, uint32_t seed = 1);

Signal scaled(Samples x, double gain);

/// a + gainOfB x b, as long as the shorter of the two.
Signal mixed(Samples a, Samples b, double gainOfB = 1.0);

/// x behind `frames` zeros, cut to its own length.
Signal delayed(Samples x, size_t frames);

Signal joined(Samples first, Samples second);

/// `frames` samples of x from `first` on.
Signal slice(Samples x, size_t first, size_t frames);

/// The last `frames` samples of x.
Signal tail(Samples x, size_t frames);

Signal interleave(const Audio& audio);
Audio deinterleave(Samples interleaved, size_t channels);

}  // namespace qvapo::test
