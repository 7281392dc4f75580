#include "Support/Speech.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

// What espeak-ng writes: 16-bit mono at this rate, behind a plain header.
constexpr double kRecordingRate = 22050;
constexpr std::streamoff kHeaderBytes = 44;

/// The RMS of those 20 ms pieces that come within 30 dB of the loudest.
double activeLevel(Samples x) {
    constexpr size_t kPiece = 441;
    std::vector<double> levels;
    for (size_t at = 0; at + kPiece <= x.size(); at += kPiece)
        levels.push_back(rms(x.subspan(at, kPiece)));
    const double threshold = std::ranges::max(levels) * fromDb(-30);
    std::erase_if(levels, [&](double level) { return level < threshold; });
    double power = 0;
    for (const double level : levels)
        power += level * level;
    return std::sqrt(power / levels.size());
}

/// A recording, at an active level of 1.
Signal load(const std::string& name) {
    const std::string path = QVAPO_SPEECH_DIR "/" + name + ".wav";
    std::ifstream file(path, std::ios::binary);
    file.seekg(kHeaderBytes);
    Signal x;
    for (int16_t sample; file.read(reinterpret_cast<char*>(&sample), sizeof sample);)
        x.push_back(sample);
    if (x.size() < kRecordingRate)
        throw std::runtime_error("no test speech in " + path);
    return scaled(x, 1 / activeLevel(x));
}

const Signal& recording(Voice voice) {
    static const std::array<Signal, 2> recordings{load("male"), load("female")};
    return recordings[static_cast<size_t>(voice)];
}

/// A Blackman-windowed sinc, tabulated for kPhases positions between two samples of the recording.
class Interpolator {
public:
    explicit Interpolator(double sampleRate) {
        const double bandwidth = 0.92 * std::min(1.0, sampleRate / kRecordingRate);
        reach_ = static_cast<size_t>(std::ceil(kZeroCrossings / bandwidth));
        for (size_t phase = 0; phase < kPhases; ++phase) {
            for (size_t tap = 0; tap < 2 * reach_; ++tap) {
                const double angle = std::numbers::pi * (tap + 1.0 - reach_ - double(phase) / kPhases);
                const double window =
                    0.42 + 0.5 * std::cos(angle / reach_) + 0.08 * std::cos(2 * angle / reach_);
                taps_.push_back(float(window * (angle ? std::sin(bandwidth * angle) / angle : bandwidth)));
            }
        }
    }

    /// Samples that a value depends on, to either side.
    size_t reach() const { return reach_; }

    /// The value at `position` of a signal that stands behind reach() zeros in `padded`.
    float at(const Signal& padded, double position) const {
        const auto step = static_cast<size_t>(position * kPhases + 0.5);
        const float* x = &padded[step / kPhases + 1];
        const float* taps = &taps_[step % kPhases * 2 * reach_];
        float sum = 0;
        for (size_t tap = 0; tap < 2 * reach_; ++tap)
            sum += taps[tap] * x[tap];
        return sum;
    }

private:
    static constexpr size_t kPhases = 640;  // exact for 8, 16, 32, 44.1, 48 and 96 kHz
    static constexpr double kZeroCrossings = 20;

    size_t reach_ = 0;
    Signal taps_;
};

}  // namespace

Signal speech(Voice voice, double sampleRate, size_t frames, double activeRms) {
    const Signal& source = recording(voice);
    const Interpolator interpolator(sampleRate);
    const Signal padding(interpolator.reach() + 1);
    const Signal padded = joined(joined(Signal(interpolator.reach()), source), padding);
    const auto period = static_cast<size_t>(source.size() * sampleRate / kRecordingRate);

    Signal x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = i < period ? float(activeRms * interpolator.at(padded, i * kRecordingRate / sampleRate))
                          : x[i - period];
    return x;
}

Signal pinkNoise(size_t frames, double rms, uint32_t seed) {
    // Each pole and the zero an octave above it take 6 dB off in two octaves.
    Signal x = gaussianNoise(frames, 1, seed);
    for (double corner = 0.003; corner < 1; corner *= 4) {
        const double pole = std::exp(-corner), zero = std::exp(-2 * corner);
        double state = 0;
        for (float& sample : x) {
            const double next = sample + pole * state;
            sample = static_cast<float>(next - zero * state);
            state = next;
        }
    }
    return scaled(x, rms / test::rms(x));
}

}  // namespace qvapo::test
