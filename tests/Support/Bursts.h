#pragma once

#include "Support/Meters.h"

// The programme that levellers are measured with. They ignore a steady tone, and silence stops their
// trackers, so this is a tone that alternates between loud and 20 dB quieter.

namespace qvapo::test {

inline constexpr double kBurstSeconds = 0.2;

/// 1500 Hz, starting loud.
inline Signal bursts(double amplitude, double seconds, double sampleRate = 48000) {
    Signal x = sine(1500, sampleRate, static_cast<size_t>(seconds * sampleRate + 0.5), amplitude);
    const auto burstFrames = static_cast<size_t>(kBurstSeconds * sampleRate);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= i / burstFrames % 2 == 0 ? 1.0f : 0.1f;
    return x;
}

/// The gain in the 20 ms around a moment, which must lie well inside a stretch of constant input level.
inline double gainDbAround(double seconds, Samples output, Samples input, double sampleRate = 48000) {
    const auto first = static_cast<size_t>((seconds - 0.01) * sampleRate);
    const auto frames = static_cast<size_t>(0.02 * sampleRate);
    return rmsDb(slice(output, first, frames)) - rmsDb(slice(input, first, frames));
}

}  // namespace qvapo::test
