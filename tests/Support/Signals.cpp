/*
 * Makes signals for the tests, and scales, mixes, cuts and rearranges them into new ones. Samples
 * are worked out in double precision and rounded to float by one shared helper. Noise comes from a
 * generator seeded by the caller, so equal arguments give equal signals.
 */
#include "Support/Signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace qvapo::test {
namespace {

// Calls sampleAt once per index in rising order; the noise functions depend on it, as each call
// advances their generator.
template <class SampleAt>
Signal generate(size_t frames, SampleAt sampleAt) {
    Signal x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = static_cast<float>(sampleAt(i));
    return x;
}

/// Uniform in (0, 1). The standard distributions differ between libraries; the generator does not.
double uniform(std::mt19937& random) { return (static_cast<double>(random()) + 0.5) / 4294967296.0; }

}  // namespace

Signal sine(double hz, double sampleRate, size_t frames, double amplitude, double phase) {
    const double step = 2 * std::numbers::pi * hz / sampleRate;
    return generate(frames, [&](size_t i) { return amplitude * std::sin(phase + step * i); });
}

std::vector<double> thirdOctaveHz(double belowHz) {
    std::vector<double> hz;
    // Only the listed value is rounded to an even number of hertz, not f, so errors do not build
    // up: 26, 32, 40, 50, 62. The limit is tested before rounding, so a limit of 25.5 still yields
    // 26.
    for (double f = 25.0; f < belowHz; f *= std::cbrt(2.0))
        hz.push_back(2.0 * std::round(f / 2.0));
    return hz;
}

Signal toneSum(const std::vector<double>& hz, double sampleRate, size_t frames) {
    Signal sum(frames);
    for (size_t k = 0; k < hz.size(); ++k) {
        // Phases that grow with the square of k keep the tones from peaking together; four tones
        // get 0, 1/4, 1 and 9/4 of pi.
        const double phase = std::numbers::pi * k * k / hz.size();
        const Signal tone = sine(hz[k], sampleRate, frames, 1.0, phase);
        for (size_t i = 0; i < frames; ++i)
            sum[i] += tone[i];
    }
    return sum;
}

Signal noise(size_t frames, double amplitude, uint32_t seed) {
    std::mt19937 random(seed);
    return generate(frames, [&](size_t) { return amplitude * (2 * uniform(random) - 1); });
}

Signal gaussianNoise(size_t frames, double rms, uint32_t seed) {
    std::mt19937 random(seed);
    return generate(frames, [&](size_t) {
        // The Box-Muller transform, with two draws per sample. uniform never returns 0, so the
        // logarithm stays finite and the radius below about 6.8.
        const double radius = std::sqrt(-2 * std::log(uniform(random)));
        return rms * radius * std::cos(2 * std::numbers::pi * uniform(random));
    });
}

Signal impulse(size_t frames, size_t at, float amplitude) {
    return generate(frames, [&](size_t i) { return i == at ? amplitude : 0.0f; });
}

Signal ramp(size_t frames, float first, float step) {
    return generate(frames, [&](size_t i) { return first + step * static_cast<double>(i); });
}

Audio noiseAudio(size_t channels, size_t frames, double amplitude, uint32_t seed) {
    Audio audio;
    // Each channel has its own seed: seed 2 gives 2000, 2001 and so on, clear of seed 1 for up to
    // 1000 channels.
    for (uint32_t c = 0; c < channels; ++c)
        audio.push_back(noise(frames, amplitude, seed * 1000 + c));
    return audio;
}

Signal scaled(Samples x, double gain) {
    return generate(x.size(), [&](size_t i) { return gain * x[i]; });
}

Signal mixed(Samples a, Samples b, double gainOfB) {
    return generate(std::min(a.size(), b.size()), [&](size_t i) { return a[i] + gainOfB * b[i]; });
}

Signal delayed(Samples x, size_t frames) {
    return generate(x.size(), [&](size_t i) { return i < frames ? 0.0f : x[i - frames]; });
}

Signal joined(Samples first, Samples second) {
    return generate(first.size() + second.size(),
                    [&](size_t i) { return i < first.size() ? first[i] : second[i - first.size()]; });
}

Signal slice(Samples x, size_t first, size_t frames) {
    // Compares by subtraction, because first + frames could overflow and pass.
    if (first > x.size() || frames > x.size() - first)
        throw std::out_of_range("slice reaches past the signal");
    return generate(frames, [&](size_t i) { return x[first + i]; });
}

// If frames exceeds the length, the difference wraps to a value beyond the signal and slice
// throws.
Signal tail(Samples x, size_t frames) { return slice(x, x.size() - frames, frames); }

Signal interleave(const Audio& audio) {
    const size_t channels = audio.size();
    // In stereo, sample 5 is frame 2 of channel 1. The first channel sets the length, and at()
    // throws if another is shorter.
    return generate(channels * audio.at(0).size(),
                    [&](size_t i) { return audio[i % channels].at(i / channels); });
}

Audio deinterleave(Samples interleaved, size_t channels) {
    Audio audio;
    // An incomplete last frame is dropped: 7 samples in 2 channels give 3 frames.
    for (size_t c = 0; c < channels; ++c)
        audio.push_back(
            generate(interleaved.size() / channels, [&](size_t i) { return interleaved[i * channels + c]; }));
    return audio;
}

}  // namespace qvapo::test
