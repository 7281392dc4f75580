/*
 * Simulates the path from a loudspeaker to a microphone by adding up delayed and scaled copies of
 * the played signal.
 */
#include "Support/Echo.h"

#include <cmath>

#include "Support/Meters.h"

namespace qvapo::test {

Signal roomEcho(Samples played, double sampleRate, double tailEnergy) {
    constexpr double kDelaySeconds = 0.030, kDecaySeconds = 0.120, kLossDb = 10;
    constexpr size_t kReflections = 240;

    // Fixed seeds, so each call gives the same room.
    const Signal timing = noise(kReflections, 0.5, 11);
    Signal gains = gaussianNoise(kReflections, 1, 12);
    for (size_t i = 0; i < kReflections; ++i)
        gains[i] *= static_cast<float>(fromDb(-60.0 * static_cast<double>(i + 1) / kReflections));
    const double direct = fromDb(-kLossDb) / std::sqrt(1 + tailEnergy);
    // Makes the squared gains of the tail add up to tailEnergy times direct squared. For 0.1 that
    // is 0.0091 beside 0.0909, together 0.1 or -10 dB.
    gains = scaled(gains, direct * std::sqrt(tailEnergy / kReflections) / rms(gains));

    // As long as the input, so what would arrive after its end is dropped.
    Signal heard(played.size());
    const auto add = [&](double seconds, float gain) {
        const auto lag = static_cast<size_t>(std::lround(seconds * sampleRate));
        for (size_t i = lag; i < heard.size(); ++i)
            heard[i] += gain * played[i - lag];
    };
    add(kDelaySeconds, static_cast<float>(direct));
    for (size_t i = 0; i < kReflections; ++i)
        add(kDelaySeconds + kDecaySeconds * (static_cast<double>(i + 1) + timing[i]) / kReflections,
            gains[i]);
    return heard;
}

}  // namespace qvapo::test
