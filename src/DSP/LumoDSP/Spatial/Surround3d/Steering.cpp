/*
 * Turns the analysis of a channel pair into speaker gains for each band. steerBand reduces a band
 * to a Source, whose phase sign and share of directional sound decide the path: rear layouts pan
 * in-phase sound only, while front layouts handle in-phase and anti-phase sound separately. Both
 * front paths mix directional gains with a spread set worked out once for the layout. Nothing here
 * remembers earlier calls; the separate smoothing step blends the rows over time.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Steering.h"

#include <cmath>
#include <utility>

namespace qvapo {
namespace {

using surround3d::kPanFar;
using surround3d::kPanNear;

// Its square, 1e-36, is still a normal float, so a band above it has a norm that can be divided
// by.
constexpr float kSilentMagnitude = 1e-18f;
constexpr float kRootTwo = 1.4142135f;
constexpr float kRootEight = 2.828427f;

/// The ratio of the two channels for a source right at one surround speaker.
constexpr float kSurroundRatio = 1.8041236f;
// This is 1 / (0.875² - 0.485²) = 1 / 0.5304. At kSurroundRatio surroundDifference is 0.53 of
// surroundSum, so the surround gain there comes to about 1.
constexpr float kSurroundNorm = 1.8853697f;

constexpr surround3d_row_gains kUnsteered{1.0f, 1.0f};

/// What one band's direct sound is like.
struct Source {
    float left;  ///< amplitudes, scaled to unit power
    float right;
    bool antiPhase;
    float directional;  ///< the weight of what is in phase or in anti-phase
    float spread;       ///< that of the rest; the two have unit power
};

Source sourceIn(const surround3d_pair_analysis& pair, size_t band) {
    const float left = pair.direct[0][band];
    const float right = pair.direct[1][band];
    const float norm = std::sqrt(left * left + right * right);

    // In double precision, because the squares of a faint signal's cross terms vanish in a float.
    const double x = pair.inPhase[band];
    const double y = pair.quadrature[band];
    // The squared cosine of the phase between the channels: 1 in phase or in anti-phase, 0 in
    // quadrature. The test avoids 0 / 0.
    const float aligned = x == 0.0 ? 0.0f : static_cast<float>(x * x / (x * x + y * y));

    Source source{.left = left / norm, .right = right / norm, .antiPhase = x < 0.0};
    // Balance is 1 for equal channels and 0 when one is silent, so a one-sided band is wholly
    // directional whatever its phase. Equal channels with aligned = 0.25 give directional = 0.5
    // and spread = 0.866. Rounding can lift balance just over 1, hence the max.
    const float balance = 2.0f * source.left * source.right;
    source.directional = std::sqrt(std::max(0.0f, 1.0f - (1.0f - aligned) * balance * balance));
    source.spread = std::sqrt(1.0f - source.directional * source.directional);
    return source;
}

// Each of these gives the gains of the speakers on the side whose amplitude is `own`.

struct Neighbours {
    float outer = 0.0f;
    float inner = 0.0f;
};

/// Anti-phase sound from between a front speaker and its surround.
Neighbours besideListener(float own, float other) {
    // With other = 0 the gains are 1 and 0. At own / other = 1.8041 the front power is 1 - 3.2549
    // / 3.2549 = 0 and the inner gain 1 / sqrt(0.5862 + 0.4138) = 1. Rounding near that end can
    // make the power negative, hence its test.
    const float frontPower = 1.0f - 3.254862f * other * other / (own * own);
    return {frontPower > 0.0f ? std::sqrt(frontPower) : 0.0f,
            other > 0.0f ? 1.0f / std::sqrt(0.18009415f * own * own / (other * other) + 0.41381836f) : 0.0f};
}

float surroundSum(float own, float other) {
    return kSurround3dSurroundNear * own + kSurround3dSurroundFar * other;
}

float surroundDifference(float own, float other) {
    return kSurround3dSurroundNear * own - kSurround3dSurroundFar * other;
}

/// The amplitude of the two surround channels that a matrix decodes.
float surroundAmplitude(float a, float b) { return std::sqrt(a * a + b * b - 1.6975f * a * b); }

/// Anti-phase sound from behind, over two surround and two back speakers.
Neighbours behindListener(float own, float other) {
    // Cannot be zero at unit power: the product is at most 0.5, which leaves sqrt(1 - 0.84875) =
    // 0.389. The 1.6975 is 4 * 0.875 * 0.485, which gives x and y a joint power of about 1.
    const float amplitude = surroundAmplitude(own, other);
    const float x = surroundDifference(own, other) / amplitude;
    const float y = surroundDifference(other, own) / amplitude;
    const float scale = kSurroundNorm * amplitude;
    const float backSum = kSurround3dBackNear * own + kSurround3dBackFar * other;
    // At x = 1, y = 0 the surround speaker has everything; its share falls to zero where x² y² =
    // 1/8, at x = 0.924.
    if (x > kPanNear) {
        return {(1.0f - 8.0f * x * x * y * y) * scale / surroundSum(own, other),
                (8.0f * x * x * x * y - 4.0f * x * y) * scale / backSum};
    }
    if (y > kPanNear)
        return {};
    // Midway, at x = y = 0.7071, each side's back speaker takes 1.414 * 0.5 = 0.707 before
    // scaling.
    return {0.0f, kRootTwo * (x * y + x * x - 0.5f) * scale / backSum};
}

/// In-phase sound of a rear pair, over its own speakers and two between them.
Neighbours betweenRears(float own, float other, float amount) {
    const float panSum = kPanFar * other + kPanNear * own;
    // The same three zones as in behindListener. In each of them amount = 0 gives outer 1 and
    // inner 0, which leaves the pair untouched.
    if (own > kPanNear) {
        return {amount * (1.0f / own - 8.0f * other * other * own) + 1.0f - amount,
                4.0f * amount * (2.0f * own * own - 1.0f) * own * other / panSum};
    }
    if (other > kPanNear)
        return {1.0f - amount, 0.0f};
    return {1.0f - amount, kRootTwo * amount * ((own + other) * own - 0.5f) / panSum};
}

surround3d_row_gains steerRear(const Source& source, float centreAmount,
                               const surround3d_steering& steering) {
    if (source.antiPhase)
        return kUnsteered;
    const float amount = source.directional * centreAmount;
    if (steering.layout != SURROUND3D_REAR_TO_FOUR)
        return surround3d_kernel_centre_weights(source.left, source.right, amount, steering.window);
    const Neighbours left = betweenRears(source.left, source.right, amount);
    const Neighbours right = betweenRears(source.right, source.left, amount);
    return {left.outer, right.outer, left.inner, right.inner};
}

surround3d_row_gains steerAntiPhase(const Source& source, const surround3d_steering& steering,
                                    const surround3d_row_gains& spread) {
    const float amount = steering.surroundAmount;
    surround3d_row_gains gains = surround3d_kernel_steer_weights(source.left, source.right, steering.layout);
    for (size_t row = 0; row < gains.size(); ++row)
        gains[row] = (source.directional * gains[row] + source.spread * spread[row]) * amount;
    for (const size_t row : {SURROUND3D_ROW_LEFT, SURROUND3D_ROW_RIGHT})
        gains[row] = gains[row] + 1.0f - amount;
    // Replaces what the loop left here: the centre's share follows centreAmount instead of
    // surroundAmount, and comes from the spread part alone.
    gains[SURROUND3D_ROW_CENTRE] = source.spread * steering.centreAmount * spread[SURROUND3D_ROW_CENTRE];
    return gains;
}

surround3d_row_gains steerInPhase(const Source& source, float centreAmount,
                                  const surround3d_steering& steering, const surround3d_row_gains& spread) {
    const float amount = steering.surroundAmount;
    surround3d_row_gains gains =
        surround3d_kernel_centre_weights(source.left, source.right, centreAmount, steering.window);
    // Equals (1 - amount) * gain + amount * (directional * gain + spread * spread[row]), so amount
    // = 0 keeps the gains of the centre extraction.
    for (const size_t row : {SURROUND3D_ROW_LEFT, SURROUND3D_ROW_RIGHT})
        gains[row] += (source.spread * spread[row] - (1.0f - source.directional) * gains[row]) * amount;
    gains[SURROUND3D_ROW_CENTRE] = centreAmount * source.spread * spread[SURROUND3D_ROW_CENTRE] +
                                   gains[SURROUND3D_ROW_CENTRE] * source.directional;
    for (size_t row = SURROUND3D_ROW_SURROUND_LEFT; row < gains.size(); ++row)
        gains[row] = source.spread * amount * spread[row];
    return gains;
}

surround3d_row_gains steerBand(const surround3d_pair_analysis& pair, size_t band,
                               const surround3d_steering& steering, const surround3d_row_gains& spread) {
    if (pair.direct[0][band] <= kSilentMagnitude && pair.direct[1][band] <= kSilentMagnitude)
        return kUnsteered;
    const Source source = sourceIn(pair, band);
    const float centreAmount =
        steering.centreAmount * (steering.centreCurve ? (*steering.centreCurve)[band] : 1.0f);
    if (steering.layout < SURROUND3D_FRONT_TO_FIVE)
        return steerRear(source, centreAmount, steering);
    return source.antiPhase ? steerAntiPhase(source, steering, spread)
                            : steerInPhase(source, centreAmount, steering, spread);
}

}  // namespace

// In each front layout the squares sum to 2, as for an untouched pair, and the surrounds hold
// 0.702 of that: 2 * 0.5925², 2 * 0.5131² + 0.4189², or 4 * 0.4189². Keep both sums when changing
// a gain.
surround3d_row_gains surround3d_kernel_weights(surround3d_steer_layout layout) {
    constexpr float kFront = 0.69765794f;
    constexpr float kCentre = 0.56963533f;
    switch (layout) {
        case SURROUND3D_FRONT_TO_FIVE: return {kFront, kFront, kCentre, 0.59247881f, 0.59247881f};
        case SURROUND3D_FRONT_TO_SIX: return {kFront, kFront, kCentre, 0.5131017f, 0.5131017f, 0.41894579f};
        case SURROUND3D_FRONT_TO_SEVEN: {
            const float rear = 0.5f * std::sqrt(0.702062f);
            return {kFront, kFront, kCentre, rear, rear, rear, rear};
        }
        default: return {kFront, kFront, kCentre};
    }
}

surround3d_row_gains surround3d_kernel_centre_weights(float left, float right, float amount,
                                                      surround3d_window window) {
    const float louder = std::max(left, right);
    if (louder > window.hi)
        return kUnsteered;
    // Midway between lo and hi amount falls to 0.707 of itself, and at hi to 0, which meets the
    // unsteered gains above. With lo equal to hi this division is never reached.
    if (louder > window.lo)
        amount *= std::sqrt((window.hi - louder) / (window.hi - window.lo));

    // At unit power this is louder² - softer². Equal channels give 0 and a centre gain of 2.828 *
    // 0.5 / 1.414 = 1; a one-sided source gives 1 and stays in its channel.
    const float excess = 2.0f * louder * louder - 1.0f;
    surround3d_row_gains gains{};
    gains[left > right ? SURROUND3D_ROW_LEFT : SURROUND3D_ROW_RIGHT] = excess / louder;
    gains[SURROUND3D_ROW_CENTRE] = kRootEight * left * right / (left + right);
    if (amount < 1.0f) {
        // As much of the pair stays where it is as keeps the power constant.
        const float rest = std::sqrt((louder * louder * excess * excess - 1.0f) * amount * amount + 1.0f) -
                           louder * amount * excess;
        // The rest solves rest² + 2 * louder * amount * excess * rest + amount² = 1. Equal
        // channels with amount = 0.6 give sqrt(1 - 0.36) = 0.8 for left and right, and 0.6 for the
        // centre.
        gains[SURROUND3D_ROW_CENTRE] *= amount;
        for (const size_t row : {SURROUND3D_ROW_LEFT, SURROUND3D_ROW_RIGHT})
            gains[row] = amount * gains[row] + rest;
    }
    return gains;
}

surround3d_row_gains surround3d_kernel_steer_weights(float left, float right,
                                                     surround3d_steer_layout layout) {
    surround3d_row_gains gains{};
    const auto place = [&](Neighbours neighbours, surround3d_row outer, surround3d_row inner) {
        gains[outer] = neighbours.outer;
        gains[inner] = neighbours.inner;
    };
    // The ratio is 0.875 / 0.485. Beyond it surroundDifference turns negative for the softer side,
    // so the formulas for sound from behind no longer hold.
    if (left > kSurroundRatio * right) {
        place(besideListener(left, right), SURROUND3D_ROW_LEFT, SURROUND3D_ROW_SURROUND_LEFT);
    } else if (right > kSurroundRatio * left) {
        place(besideListener(right, left), SURROUND3D_ROW_RIGHT, SURROUND3D_ROW_SURROUND_RIGHT);
    } else if (layout == SURROUND3D_FRONT_TO_SEVEN) {
        place(behindListener(left, right), SURROUND3D_ROW_SURROUND_LEFT, SURROUND3D_ROW_BACK_LEFT);
        place(behindListener(right, left), SURROUND3D_ROW_SURROUND_RIGHT, SURROUND3D_ROW_BACK_RIGHT);
    } else if (layout == SURROUND3D_FRONT_TO_SIX) {
        const float amplitude = surroundAmplitude(left, right);
        const auto [softer, louder] = std::minmax(left, right);
        // The louder side's surround fades to 0 as the channels become equal, where the back
        // centre has 0.73. The 0.424375 below is 0.875 * 0.485, which brings the back gain to
        // about 0 at kSurroundRatio.
        gains[right < left ? SURROUND3D_ROW_SURROUND_LEFT : SURROUND3D_ROW_SURROUND_RIGHT] =
            (louder * louder - softer * softer) / (surroundSum(louder, softer) * amplitude);
        gains[SURROUND3D_ROW_BACK_LEFT] = (left * right - 0.424375f * (left * left + right * right)) *
                                          (kRootEight / amplitude) * (kSurroundNorm / (left + right));
    } else {
        // Equal channels give each side 1.8854 * 0.39 / 1.36 = 0.54.
        gains[SURROUND3D_ROW_SURROUND_LEFT] =
            kSurroundNorm * surroundDifference(left, right) / surroundSum(left, right);
        gains[SURROUND3D_ROW_SURROUND_RIGHT] =
            kSurroundNorm * surroundDifference(right, left) / surroundSum(right, left);
    }
    return gains;
}

// Writes all seven rows, with zeros for speakers the layout lacks, so none keeps gains from an
// earlier layout.
void surround3d_kernel_steer(surround3d_rows& rows, const surround3d_pair_analysis& pair, size_t bandCount,
                             const surround3d_steering& steering) {
    const surround3d_row_gains spread = surround3d_kernel_weights(steering.layout);
    for (size_t band = 0; band < bandCount; ++band) {
        const surround3d_row_gains gains = steerBand(pair, band, steering, spread);
        for (size_t row = 0; row < gains.size(); ++row)
            rows[row][band] = gains[row];
    }
}

// Each call moves a gain 30 % of the way: from 0 towards 1 it passes 0.3, 0.51 and 0.657. Through
// the floor, a muted gain settles near 1e-7 / 0.3 = 3.3e-7.
void surround3d_kernel_smooth_rows(surround3d_rows& smoothed, const surround3d_rows& latest, size_t bandCount,
                                   surround3d_steer_layout layout) {
    constexpr float kFloor = 1e-7f;  // keeps a gain that decays from becoming denormal
    for (size_t row = 0; row < surround3d_speaker_count(layout); ++row) {
        for (size_t band = 0; band < bandCount; ++band)
            smoothed[row][band] = 0.7f * smoothed[row][band] + 0.3f * latest[row][band] + kFloor;
    }
}

}  // namespace qvapo
