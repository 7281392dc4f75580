/*
 * Describes what reaches a listener's two ears as a function of frequency, and reduces such
 * functions to cues of direction. A rigid-sphere series serves for sources, a Fourier sum for
 * impulse responses, and loudspeaker playback combines the two. The cues come from sampling the
 * function, so sources and filters are measured alike.
 */
#include "Support/Ears.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

using Complex = std::complex<double>;
using std::numbers::pi;

/// Pressure on the sphere over pressure in the free field, `degrees` away from where the wave meets it.
Complex onSphere(double hz, double degrees) {
    // hz must be above 0, since the series divides by ka. At 1000 Hz ka is about 1.6 and the loop
    // runs 22 terms; higher frequencies take more.
    const double ka = 2 * pi * hz * 0.0875 / 343;
    const double cosine = std::cos(degrees * pi / 180);
    const Complex j(0, 1);

    // Spherical Hankel functions of the second kind and Legendre polynomials, each by its recurrence.
    Complex hankelBelow = std::exp(-j * ka) / ka, hankel = j * hankelBelow;
    double legendreBelow = 0, legendre = 1;
    Complex sum = 0, rotation = -j;
    for (double m = 0; m < ka + 20; ++m) {
        // Needs orders m - 1 and m, so it is taken before the recurrence moves the pair on.
        const Complex derivative = hankelBelow - (m + 1) / ka * hankel;
        sum += rotation * (2 * m + 1) * legendre / derivative;
        hankelBelow = std::exchange(hankel, (2 * m + 1) / ka * hankel - hankelBelow);
        legendreBelow =
            std::exchange(legendre, ((2 * m + 1) * cosine * legendre - m * legendreBelow) / (m + 1));
        rotation *= j;
    }
    return sum / (ka * ka);
}

/// The means of a quantity at each ear over a band.
std::pair<double, double> bandMeans(const Hearing& hearing, double lowHz, double highHz,
                                    double (*quantity)(Complex)) {
    constexpr int kPoints = 100;
    double left = 0, right = 0;
    for (int i = 0; i < kPoints; ++i) {
        // Samples the middle of each slice: 2000 to 6000 Hz is read at 2020, 2060 and so on up to
        // 5980.
        const EarPair ears = hearing(lowHz + (highHz - lowHz) * (i + 0.5) / kPoints);
        left += quantity(ears.left) / kPoints;
        right += quantity(ears.right) / kPoints;
    }
    return {left, right};
}

}  // namespace

// The ears lie 90 degrees to either side: a source at 30 is 60 degrees from the left ear and 120
// from the right.
Hearing sourceAt(double azimuthDegrees) {
    return [=](double hz) {
        return EarPair{onSphere(hz, 90 - azimuthDegrees), onSphere(hz, 90 + azimuthDegrees)};
    };
}

Hearing overHeadphones(Samples left, Samples right, double sampleRate) {
    // Holds copies of the samples, so that the function does not depend on the caller's buffers.
    return [=, l = Signal(left.begin(), left.end()), r = Signal(right.begin(), right.end())](double hz) {
        return EarPair{responseAt(l, hz, sampleRate), responseAt(r, hz, sampleRate)};
    };
}

Hearing overLoudspeakers(Samples left, Samples right, double sampleRate, double speakerDegrees) {
    return [feeds = overHeadphones(left, right, sampleRate), speaker = sourceAt(speakerDegrees)](double hz) {
        const EarPair feed = feeds(hz);
        // The head is symmetric, so the left loudspeaker's pair serves the right one with the ears
        // swapped.
        const auto [sameSide, otherSide] = speaker(hz);
        return EarPair{feed.left * sameSide + feed.right * otherSide,
                       feed.right * sameSide + feed.left * otherSide};
    };
}

EarCues cuesOf(const Hearing& hearing) {
    constexpr double kItdHz = 500;
    const auto energy = [](Complex x) { return std::norm(x); };
    const EarPair low = hearing(kItdHz);
    const auto [left, right] = bandMeans(hearing, 2000, 6000, energy);
    const auto [leftTreble, rightTreble] = bandMeans(hearing, 4000, 12000, energy);
    // The phase wraps at half a period, which limits the delay to 1000 microseconds either way.
    // toDb takes amplitudes, so the decibels of energies are halved: a ratio of 4 gives 6 dB.
    return {1e6 * std::arg(low.left * std::conj(low.right)) / (2 * pi * kItdHz),
            (toDb(left) - toDb(right)) / 2, toDb(std::max(leftTreble, rightTreble)) / 2};
}

double meanSeparationDb(const Hearing& hearing, double lowHz, double highHz) {
    const auto [left, right] = bandMeans(hearing, lowHz, highHz, [](Complex x) { return toDb(std::abs(x)); });
    return left - right;
}

Audio directSound(const Audio& response, size_t frames) {
    double loudest = 0;
    for (const Signal& channel : response)
        loudest = std::max(loudest, peak(channel));

    // The latest start that leaves room for the slice, and the result for silence; `frames` must
    // not exceed the length. One onset for all channels preserves the delay between the ears.
    size_t onset = response.front().size() - frames;
    for (const Signal& channel : response) {
        const auto first =
            std::ranges::find_if(channel, [&](float x) { return std::abs(x) > loudest / 100; });
        onset = std::min(onset, static_cast<size_t>(first - channel.begin()));
    }

    Audio direct;
    for (const Signal& channel : response)
        direct.push_back(slice(channel, onset, frames));
    return direct;
}

}  // namespace qvapo::test
