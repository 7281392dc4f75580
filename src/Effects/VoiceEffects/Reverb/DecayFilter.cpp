#include "Effects/VoiceEffects/Reverb/DecayFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvapo {
namespace {

constexpr float kNepersIn60Db = 6.907755f;
constexpr float kLowestRatio = 1e-5f;
constexpr float kHighestRatio = 50;

/// With both poles very near 1, the rounding of the coefficients can push one of them beyond it.
void keepPolesInside(ReverbFilterCoeffs& c) {
    constexpr float kMargin = std::numeric_limits<float>::epsilon();
    if (1.0 - c.a1 - c.a2 < kMargin)
        c.a2 = 1 - c.a1 - kMargin;
}

/// The greatest gain of the two shelves. They are smooth enough for steps of half an octave.
float peakOf(const ReverbFilterCoeffs& c) {
    // The power of p0 + p1 z^-1 + p2 z^-2 where the squared sine of half the frequency is x.
    const auto power = [](double p0, double p1, double p2, double x) {
        const double sum = p0 + p1 + p2;
        return sum * sum - 4 * x * (p0 * p1 + 4 * p0 * p2 + p1 * p2) + 16 * x * x * p0 * p2;
    };
    constexpr int kHalfOctaves = 40;
    double peak = 0;
    double x = 1;
    for (int i = 0; i < kHalfOctaves; ++i, x /= 2)
        peak = std::max(peak, power(c.b0, c.b1, c.b2, x) / power(1, -c.a1, -c.a2, x));
    return static_cast<float>(std::sqrt(peak));
}

}  // namespace

void DesignDecayFilter(ReverbFilterCoeffs& coeffs, float lowRatio, float lowHz, float highRatio, float highHz,
                       float sampleRate) {
    const auto rootAt = [=](float hz) { return std::exp(-std::numbers::pi_v<float> * hz / sampleRate); };
    const float lowSpread = std::sqrt(std::clamp(lowRatio, kLowestRatio, kHighestRatio));
    const float highSpread = std::sqrt(std::clamp(highRatio, kLowestRatio, kHighestRatio));

    // Each shelf lies between its reference and the middle, so that it has all but arrived at the reference.
    const float middleHz = std::sqrt(lowHz * highHz);
    const float lowCornerHz = std::sqrt(middleHz * lowHz);
    const float highCornerHz = std::sqrt(middleHz * highHz);

    const float lowPole = rootAt(lowCornerHz / lowSpread);
    const float lowZero = rootAt(lowCornerHz * lowSpread);
    const float highPole = rootAt(highCornerHz * highSpread);
    const float highZero = rootAt(highCornerHz / highSpread);
    const float level = (1 - highPole) / (1 - highZero);

    coeffs.a1 = lowPole + highPole;
    coeffs.a2 = -lowPole * highPole;
    coeffs.b0 = level;
    coeffs.b1 = -(lowZero + highZero) * level;
    coeffs.b2 = lowZero * highZero * level;
}

DecayLaw::DecayLaw(const ReverbRoom& room, float sampleRate)
    : sampleRate_(sampleRate),
      lowHz_(room.lowReferenceHz),
      highHz_(room.highReferenceHz),
      timeConstant_(sampleRate * room.decaySeconds / kNepersIn60Db),
      lowSlope_((room.lowDecaySeconds - room.decaySeconds) / (room.lowDecaySeconds * timeConstant_)),
      highSlope_((room.highDecaySeconds - room.decaySeconds) / (room.highDecaySeconds * timeConstant_)) {}

float DecayLaw::gainAfter(float samples) const { return std::exp(-samples / timeConstant_); }

ReverbFilterCoeffs DecayLaw::filterFor(float samples) const {
    ReverbFilterCoeffs coeffs{.gain = gainAfter(samples)};
    DesignDecayFilter(coeffs, std::exp(samples * lowSlope_), lowHz_, std::exp(samples * highSlope_), highHz_,
                      sampleRate_);
    keepPolesInside(coeffs);

    // Shelves that overlap, or a deep low one at a high reference, overshoot, and the loop would howl.
    // So nothing may ring more than twice as long as the slowest band should. Ordinary rooms are far from it.
    const float slowestLoss = 1 / timeConstant_ - std::max({0.0f, lowSlope_, highSlope_});
    coeffs.gain = std::min(coeffs.gain, std::exp(-0.5f * samples * slowestLoss) / peakOf(coeffs));
    return coeffs;
}

}  // namespace qvapo
