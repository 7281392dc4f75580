#pragma once

// Steady voices for the two morphs, and meters for what comes out of them.

#include <algorithm>
#include <cmath>
#include <functional>

#include "Support/Meters.h"

namespace qvapo::test {

/// The harmonics of a fundamental, each with the amplitude that `envelope` gives for its frequency.
inline Signal harmonics(double hz, int count, double rate, size_t frames,
                        const std::function<double(double hz)>& envelope) {
    Signal sum(frames);
    for (int h = 1; h <= count; ++h)
        sum = mixed(sum, sine(h * hz, rate, frames, envelope(h * hz)));
    return sum;
}

/// Twenty harmonics at 0.2 / h. A lone sine would not do: the morphs keep the envelope, and it has none.
inline Signal saw(double rate, size_t frames, double hz = 150) {
    return harmonics(hz, 20, rate, frames, [=](double harmonicHz) { return 0.2 * hz / harmonicHz; });
}

/// A vowel on 100 Hz with one formant.
inline Signal vowel(double formantHz, double rate, size_t frames) {
    return harmonics(100, 30, rate, frames,
                     [=](double hz) { return 0.01 + 0.05 * std::exp(-std::pow((hz - formantHz) / 200, 2)); });
}

/// The frequency between the two, to a step, at which x is strongest.
inline double strongestHz(Samples x, double lowHz, double highHz, double stepHz, double rate) {
    double bestHz = lowHz, best = 0;
    for (int i = 0; lowHz + i * stepHz <= highHz; ++i) {
        if (const double level = std::abs(tone(x, lowHz + i * stepHz, rate)); level > best) {
            best = level;
            bestHz = lowHz + i * stepHz;
        }
    }
    return bestHz;
}

inline constexpr double kPitchTrackRate = 50;

/// How far the fundamental is from `hz`, as a fraction of it, at kPitchTrackRate: taken from the turn of its
/// phase between two windows of 40 ms.
inline Signal pitchDeviation(Samples x, double hz, double rate) {
    const auto window = static_cast<size_t>(0.04 * rate), hop = static_cast<size_t>(rate / kPitchTrackRate);
    const auto lag = static_cast<size_t>(rate / hz);
    const double turn = 2 * M_PI * hz * lag / rate;
    Signal track;
    for (size_t at = 0; at + lag + window <= x.size(); at += hop) {
        const auto ratio =
            tone(x.subspan(at + lag, window), hz, rate) / tone(x.subspan(at, window), hz, rate);
        track.push_back(static_cast<float>(std::arg(ratio * std::polar(1.0, -turn)) / turn));
    }
    return track;
}

}  // namespace qvapo::test
