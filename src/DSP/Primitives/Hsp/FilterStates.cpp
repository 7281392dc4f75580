/*
 * Turns gains, frequencies and widths into filter coefficients. The biquad setters that take a
 * gain let loadTrivial settle 0 and 1 first, then build a Biquad and load it over the old
 * coefficients while w1 and w2 live on. Designs made of two polynomials pass through ratio, which
 * negates the feedback because the filters add it. The one-pole setters end in loadOnePole, which
 * also converts k for the integer states.
 */
#include "DSP/Primitives/Hsp/FilterStates.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

#include "DSP/Primitives/Hsp/Arithmetic.h"

namespace qvapo {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;

// Evaluated in double and rounded once, so that a design is the same with every maths library.
float sine(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float cosine(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float tangent(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }

struct Biquad {
    float a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
};

constexpr Biquad kPassThrough{.b0 = 1};

void load(CHspIIR2State& state, const Biquad& c) {
    state = {c.a1, c.a2, c.b0, c.b1, c.b2, state.w1, state.w2};
}

/// Loads the filter for a gain of 0 or 1, which need no design, and tells whether it did.
bool loadTrivial(CHspIIR2State& state, float gain) {
    if (gain == 0)
        state = {};
    else if (gain == 1)
        load(state, kPassThrough);
    return gain == 0 || gain == 1;
}

/// A low shelf with its midpoint at `omega`. With `side` -1 it is mirrored into a high shelf (z to -z).
Biquad shelf(float gain, float omega, float slope, float side) {
    // The midpoint has the level a, half the gain in dB, and the shelf itself a * a = gain. For
    // side -1 the sign flips on the cosine and on the coefficients of odd delay.
    const float a = std::sqrt(gain);
    const float c = side * cosine(omega);
    const float beta = sine(omega) * std::sqrt((gain + 1) / slope - gain + 2 * a - 1);
    const float poles = (a + 1) + (a - 1) * c;
    const float zeros = (a + 1) - (a - 1) * c;
    const float d = poles + beta;
    return {.a1 = side * 2 * ((a - 1) + (a + 1) * c) / d,
            .a2 = -(poles - beta) / d,
            .b0 = a * (zeros + beta) / d,
            .b1 = side * 2 * a * ((a - 1) - (a + 1) * c) / d,
            .b2 = a * (zeros - beta) / d};
}

/// The polynomial c0 + c1/z + c2/z^2 of a bilinear design.
struct Quadratic {
    float c0, c1, c2;
};

/// The Butterworth polynomial at the prewarped frequency k.
Quadratic butterworth(float k) {
    const float e = 1 + k * k;
    return {e + kSqrt2 * k, 2 * (k * k - 1), e - kSqrt2 * k};
}

/// The same with its level at DC multiplied by `gain`.
Quadratic butterworthRaisedLow(float k, float gain) {
    // This is the plain polynomial taken at k * sqrt(gain), which is why the damping grows with
    // the root and the square with the gain itself.
    const float damping = std::sqrt(gain) * (kSqrt2 * k);
    const float low = gain * (k * k);
    return {1 + damping + low, 2 * low - 2, 1 - damping + low};
}

/// The same with its level at the Nyquist frequency multiplied by `gain`.
Quadratic butterworthRaisedHigh(float k, float gain) {
    const float damping = std::sqrt(gain) * (kSqrt2 * k);
    return {damping + gain + k * k, 2 * (k * k - gain), gain - damping + k * k};
}

// The zeros take their own divisor for the sake of the high-shelf cut. The pole polynomial used
// there carries an extra factor of gain, which cancels out of the feedback but would give the
// zeros a wrong level.
Biquad ratio(const Quadratic& zeros, const Quadratic& poles, float zerosDivisor) {
    return {-poles.c1 / poles.c0, -poles.c2 / poles.c0, zeros.c0 / zerosDivisor, zeros.c1 / zerosDivisor,
            zeros.c2 / zerosDivisor};
}

Biquad ratio(const Quadratic& zeros, const Quadratic& poles) { return ratio(zeros, poles, poles.c0); }

/// A boosting peak; the band edges lie 3 dB under the top, or at half its added power if it is lower.
Biquad boostingPeak(float gain, float centreHz, float width, float rateHz) {
    constexpr float kLeastGain = 1.0000001f;
    // At a gain of 1 both terms of the quotient in beta would be 0. Lower gains are raised too, so
    // a cut comes out flat.
    gain = std::max(gain, kLeastGain);
    const float power = gain * gain;
    // For gain 3 the power is 9 and the squared edge 4.5, so beta is sqrt(3.5 / 4.5) = 0.88 times
    // the tangent. Below a power of 2 that factor is 1.
    const float edge = power < 2 ? std::sqrt((power + 1) / 2) : std::max(1.0f, std::sqrt(power / 2));
    const float omega = kTwoPi * centreHz / rateHz;
    const float bandwidth = kTwoPi * centreHz * width / rateHz;
    const float beta = std::sqrt((edge * edge - 1) / (power - edge * edge)) * tangent(bandwidth / 2);
    const float middle = -2 * cosine(omega);
    return ratio({1 + gain * beta, middle, 1 - gain * beta}, {1 + beta, middle, 1 - beta});
}

void loadAllpass(CHspIIR4State& s, float a1, float a2, float a3, float a4) {
    // The feedforward side is the negated feedback in reverse, ending in 1, which makes the level
    // 1 at every frequency.
    s = {a1, a2, a3, a4, -a4, -a3, -a2, -a1, 1, s.w1, s.w2, s.w3, s.w4};
}

/// The k at which one stage y = k x + (1 - k) y1 has the squared magnitude `power` at f.
float onePoleCoefficient(float power, float f) {
    const float c = cosine(kTwoPi * f);
    // Solves k^2 = power * (1 - 2pc + p^2) for the pole p = 1 - k. The two roots multiply to 1,
    // and the smaller is taken to keep the pole inside the unit circle. Power 0.5 at f = 0.25
    // gives p = 0.268 and k = 0.732. A power of 1 would divide by 0, so callers settle it
    // beforehand.
    return 1 - (1 - power * c - std::sqrt(power * (2 * (1 - c) - power * (1 - c * c)))) / (1 - power);
}

template <typename Value, int Stages>
void loadOnePole(HspLowpassState<Value, Stages>& state, float k) {
    if constexpr (std::is_integral_v<Value>)
        state.k = hsp::roundSample(k * hsp::kQ15One);
    else
        state.k = k;
    // Tested after the conversion, since a small k may round to 0 as an integer. The filter would
    // then repeat y1 for ever.
    if (state.k == 0)
        state.clearHistory();
}

}  // namespace

void CHspIIR2State::SetPeakingEq(float gain, float f, float q) {
    if (loadTrivial(*this, gain))
        return;
    const float omega = kTwoPi * f;
    const float width = tangent(omega / (2 * q)) / std::sqrt(gain);
    const float k = (width - 1) / (width + 1);
    const float centre = cosine(omega) * (1 - k);
    // The all-pass leaves the input unchanged at DC and inverts it at f. With gain 4 the shares
    // are -1.5 and 2.5, which make 1 at DC and 2.5 + 1.5 = 4 at the peak.
    const float allpassShare = (1 - gain) / 2;
    const float directShare = (1 + gain) / 2;
    load(*this, {.a1 = centre,
                 .a2 = k,
                 .b0 = directShare - allpassShare * k,
                 .b1 = -centre * (directShare + allpassShare),
                 .b2 = allpassShare - directShare * k});
}

void CHspIIR2State::SetPeakingBilinear(float gain, float f, float q) {
    if (loadTrivial(*this, gain))
        return;
    const float k = tangent(kPi * f);
    const auto damped = [k](float d) { return Quadratic{1 + k * k + d, -2 * (1 - k * k), 1 + k * k - d}; };
    const float damping = k / q;
    // At f the level is the quotient of the two damping terms. A cut puts 1 / gain into the poles,
    // which makes it the exact inverse of the matching boost.
    load(*this, gain > 1 ? ratio(damped(damping * gain), damped(damping))
                         : ratio(damped(damping), damped(damping / gain)));
}

void CHspIIR2State::SetLowShelf(float gain, float f, float q) {
    if (!loadTrivial(*this, gain)) {
        const float omega = kTwoPi * f;
        load(*this, shelf(gain, omega + 2 * (omega / q) / 3, 1.4f - 0.4f * (1 / q - 0.707f), +1));
    }
}

void CHspIIR2State::SetHighShelf(float gain, float f, float q) {
    if (!loadTrivial(*this, gain)) {
        const float omega = kTwoPi * f;
        load(*this, shelf(gain, omega - 0.45f * (omega / q), 1.4f - 2 * (1 / q - 0.707f), -1));
    }
}

void CHspIIR2State::SetLowShelfButterworth(float gain, float f) {
    if (!loadTrivial(*this, gain)) {
        const float k = tangent(kPi * f);
        load(*this, gain > 1 ? ratio(butterworthRaisedLow(k, gain), butterworth(k))
                             : ratio(butterworth(k), butterworthRaisedLow(k, 1 / gain)));
    }
}

void CHspIIR2State::SetHighShelfButterworth(float gain, float f) {
    if (loadTrivial(*this, gain))
        return;
    const float k = tangent(kPi * f);
    // The tangent has its pole at 0.5, and no band is left above it to shelve. A gain of 0 has
    // already muted the filter by now.
    if (f >= 0.5f) {
        load(*this, kPassThrough);
    } else if (gain > 1) {
        load(*this, ratio(butterworthRaisedHigh(k, gain), butterworth(k)));
    } else {
        // Raising the top by 1 / gain has the same poles as raising the bottom by gain.
        load(*this,
             ratio(butterworth(k), butterworthRaisedLow(k, gain), butterworthRaisedHigh(k, 1 / gain).c0));
    }
}

void CHspIIR2State::SetNegatedLowpass(float f) {
    const float omega = kTwoPi * f;
    const float s = sine(omega);
    const float beta = 0.5f * (1 - s) / (1 + s);
    const float gamma = (beta + 0.5f) * cosine(omega);
    const float alpha = (beta + 0.5f - gamma) / 4;
    // The feedforward sum is -8 alpha and the feedback polynomial at DC is 8 alpha, so the level
    // there is -1. At f = 0.25 the weights are -0.25, -0.5 and -0.25.
    load(*this, {2 * gamma, -2 * beta, -2 * alpha, -4 * alpha, -2 * alpha});
}

void CHspIIR4State::SetDualPeaking(float gain1, float centre1Hz, float width1, float gain2, float centre2Hz,
                                   float width2, float rateHz) {
    rateHz += std::numeric_limits<float>::epsilon();  // never a division by 0
    const Biquad p = boostingPeak(gain1, centre1Hz, width1, rateHz);
    const Biquad q = boostingPeak(gain2, centre2Hz, width2, rateHz);
    // Multiplies both sections out into one. Their feedback polynomials are 1 - a1/z - a2/z^2, so
    // the products enter a2, a3 and a4 with a minus sign.
    a1 = p.a1 + q.a1;
    a2 = q.a2 + p.a2 - q.a1 * p.a1;
    a3 = -(q.a1 * p.a2 + q.a2 * p.a1);
    a4 = -(q.a2 * p.a2);
    b0 = q.b0 * p.b0;
    b1 = q.b0 * p.b1 + q.b1 * p.b0;
    b2 = q.b0 * p.b2 + q.b2 * p.b0 + q.b1 * p.b1;
    b3 = q.b1 * p.b2 + q.b2 * p.b1;
    b4 = q.b2 * p.b2;
}

void CHspIIR4State::LoadPresetA() { loadAllpass(*this, 2.78406f, -2.64046f, 0.9163373f, -0.05999361f); }

void CHspIIR4State::LoadPresetB() { loadAllpass(*this, 1.84281f, -0.5621822f, -0.50911593f, 0.22681545f); }

void CHspLimiter1State::SetParams(float attackMs, float releaseMs, float linearThreshold, float rateHz) {
    // The steps apply per sample, so a doubled rate halves them: an attack of 1 ms gives 0.03 at
    // 48000 and 0.015 at 96000.
    const float relativeRate = rateHz / 48000;
    attack = 0.03f / (relativeRate * attackMs);
    release = 1 - 0.01f / (relativeRate * releaseMs);
    threshold = linearThreshold;
}

void HspHighpass1State::SetCutoff(float f) {
    constexpr float kHighestCutoff = 0.49995f;
    if (f > kHighestCutoff) {
        *this = {.a = -1, .g = 0, .s = 0};
        return;
    }
    // At f = 0 both g and a become 1, so y = x; at 0.25 they are 0.5 and 0. Towards 0.5 the
    // tangent runs away, hence the early exit.
    const float t = tangent(kPi * f);
    g = 1 / (1 + t);
    a = (1 - t) * g;
}

template <typename Value, int Stages>
void HspLowpassState<Value, Stages>::SetAttenuationMb(int32_t levelMb, float f) {
    constexpr int32_t kMuteMb = -10000;
    if (levelMb == 0) {
        loadOnePole(*this, 1);
    } else if (levelMb <= kMuteMb || f == 0) {
        loadOnePole(*this, 0);
    } else {
        // The stages share the power 10^(levelMb / 1000): -600 with two stages gives each 10^-0.3
        // = 0.5, together a quarter, which is -6 dB.
        const auto stagePower = static_cast<float>(std::pow(10.0, levelMb / (1000.0 * Stages)));
        loadOnePole(*this, onePoleCoefficient(stagePower, f));
    }
}

template <typename Value, int Stages>
void HspLowpassState<Value, Stages>::SetLevel(float level, float f) {
    // Two stages each need the amplitude sqrt(level), whose power is level itself, while one stage
    // needs level squared. A level of 0 yields k = 0 from the formula and so mutes.
    if (level == 1)
        loadOnePole(*this, 1);
    else
        loadOnePole(*this, f == 0 ? 0 : onePoleCoefficient(Stages == 2 ? level : level * level, f));
}

template struct HspLowpassState<float, 1>;
template struct HspLowpassState<float, 2>;
template struct HspLowpassState<int32_t, 1>;
template struct HspLowpassState<int32_t, 2>;

}  // namespace qvapo
