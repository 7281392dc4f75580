/*
 * Builds short impulse responses for a head modelled as a sphere, and works on them. An ear starts
 * as a delay written in interpolation taps, goes through a first-order section for the head's
 * shadow and, for tables, through a second one for treble, and is then tapered and scaled. Other
 * functions multiply, divide and evaluate responses, and a least-squares fit finds causal taps for
 * a given target by solving its normal equations. No state is kept between calls.
 */
#include "DSP/LumoDSP/Spatial/HeadModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace qvapo {
namespace {

using std::numbers::pi;

constexpr double kHeadRadiusMetres = 0.0875;
constexpr double kSoundMetresPerSecond = 343.0;
constexpr double kRadiusSeconds = kHeadRadiusMetres / kSoundMetresPerSecond;
constexpr double kShelfHz = 1000.0;

/// `response` through the bilinear transform of (trebleGain s + pole) / (s + pole).
Taps firstOrderFiltered(Taps response, double trebleGain, double poleRadiansPerSecond, double sampleRate) {
    // With s = 2 x rate x (1 - 1/z) / (1 + 1/z), dividing the pole by twice the rate takes the
    // rate out of the recursion. Its gain is then 2 pole / (2 pole) = 1 at DC and trebleGain at
    // half the rate.
    const double pole = poleRadiansPerSecond / (2 * sampleRate);
    double previousIn = 0, previousOut = 0;
    for (double& tap : response) {
        const double out =
            ((pole + trebleGain) * tap + (pole - trebleGain) * previousIn + (1 - pole) * previousOut) /
            (1 + pole);
        // Must come before the next line, which overwrites the tap in place.
        previousIn = tap;
        previousOut = tap = out;
    }
    return response;
}

Taps shadowed(const Taps& arrival, double radiansFromEarAxis, double sampleRate) {
    // The treble gain of the shadow: 2 for a source on the ear's axis, least at 150 degrees with
    // 0.1, and 0.28 again at 180.
    const double alpha = 1.05 + 0.95 * std::cos(1.2 * radiansFromEarAxis);
    return firstOrderFiltered(arrival, alpha, 2 / kRadiusSeconds, sampleRate);
}

/// Cubic Lagrange interpolation. The delay lies between the two middle taps wherever causality allows,
/// for there the gain never exceeds 1.
Taps fractionalDelay(double samples, size_t taps) {
    constexpr size_t kPoints = 4;
    // A delay of 12.53 samples gives 11, so taps 11 to 14 surround it. Below 1 the window stays at
    // tap 0; a delay of 0 then yields exactly 1 there and zeros after it.
    const size_t first = samples < 1 ? 0 : static_cast<size_t>(samples) - 1;
    Taps response(taps);
    for (size_t k = first; k < std::min(first + kPoints, taps); ++k) {
        response[k] = 1;
        // Covers all four points even if the response ends sooner, so cutting it off does not
        // change the weights of the taps that remain.
        for (size_t m = first; m < first + kPoints; ++m) {
            if (m != k)
                response[k] *= (samples - double(m)) / (double(k) - double(m));
        }
    }
    return response;
}

Taps halfSum(const Taps& a, const Taps& b, double signOfB) {
    Taps result(a.size());
    std::ranges::transform(a, b, result.begin(), [=](double x, double y) { return (x + signOfB * y) / 2; });
    return result;
}

double tapOrZero(const Taps& response, size_t k) { return k < response.size() ? response[k] : 0.0; }

/// Gaussian elimination, which needs no pivoting for a symmetric positive definite matrix.
Taps solvePositiveDefinite(std::vector<Taps> matrix, Taps x) {
    const size_t size = x.size();
    for (size_t pivot = 0; pivot < size; ++pivot) {
        for (size_t row = pivot + 1; row < size; ++row) {
            // Read before the loop below, which changes matrix[row][pivot] first.
            const double factor = matrix[row][pivot] / matrix[pivot][pivot];
            for (size_t column = pivot; column < size; ++column)
                matrix[row][column] -= factor * matrix[pivot][column];
            x[row] -= factor * x[pivot];
        }
    }
    // Back substitution: each row needs the unknowns after it, so the last row goes first.
    for (size_t row = size; row-- > 0;) {
        for (size_t column = row + 1; column < size; ++column)
            x[row] -= matrix[row][column] * x[column];
        x[row] /= matrix[row][row];
    }
    return x;
}

/// The two sides of a fit's normal equations, by lag.
struct Correlations {
    // The mean of weight^2 cos(w lag). It depends only on the distance between two taps, so one
    // entry per lag describes the whole matrix.
    Taps ofWeight;
    Taps ofTarget;
};

Correlations correlate(const FirFit& fit) {
    // Midpoints, so that a target may be a quotient of two responses that both vanish at DC.
    constexpr size_t kFrequencies = 512;
    Correlations sums{Taps(fit.taps), Taps(fit.taps)};
    for (size_t i = 0; i < kFrequencies; ++i) {
        // At 48 kHz the first point is 23.4 Hz and the last lies as far below 24 kHz, so neither
        // end is ever evaluated.
        const double fraction = (double(i) + 0.5) / kFrequencies;
        const double hz = fraction * fit.sampleRate / 2;
        const std::complex<double> target = fit.target(hz);
        const std::complex<double> advance = std::polar(1.0, pi * fraction);
        std::complex<double> term = std::pow(fit.weight(hz), 2) / kFrequencies;
        // Each lag turns the term by one more sample of advance, which saves computing a sine and
        // cosine per lag.
        for (size_t lag = 0; lag < fit.taps; ++lag, term *= advance) {
            sums.ofWeight[lag] += term.real();
            sums.ofTarget[lag] += (term * target).real();
        }
    }
    return sums;
}

}  // namespace

Taps EarResponses::sum() const { return halfSum(nearEar, farEar, 1); }
Taps EarResponses::difference() const { return halfSum(nearEar, farEar, -1); }

EarResponses sphericalHead(double azimuthDegrees, double sampleRate, size_t taps) {
    // Azimuths of 30 and 150 degrees both give 60 here, hence a lateral angle of 30. At 48 kHz the
    // far ear is then late by 12.24 x (0.524 + 0.5) = 12.53 samples.
    const double fromNearAxis = std::abs(azimuthDegrees - 90) * pi / 180;
    const double lateral = pi / 2 - fromNearAxis;
    const double delaySamples = kRadiusSeconds * (lateral + std::sin(lateral)) * sampleRate;
    return {shadowed(fractionalDelay(0, taps), fromNearAxis, sampleRate),
            shadowed(fractionalDelay(delaySamples, taps), pi - fromNearAxis, sampleRate)};
}

EarResponses shelvedHead(double azimuthDegrees, double sampleRate, size_t taps, double trebleGain,
                         double nearDcGain, double farDcGain) {
    const EarResponses head = sphericalHead(azimuthDegrees, sampleRate, taps);
    // Scaling comes last because the taper changes the sum of the taps.
    return {withDcGain(tapered(shelved(head.nearEar, trebleGain, sampleRate)), nearDcGain),
            withDcGain(tapered(shelved(head.farEar, trebleGain, sampleRate)), farDcGain)};
}

Taps shelved(const Taps& response, double trebleGain, double sampleRate) {
    return firstOrderFiltered(response, trebleGain, 2 * pi * kShelfHz, sampleRate);
}

// Bisection between 0 and 8; 36 halvings leave an interval of about 1e-10. A `wanted` that is out
// of reach raises no error: the result ends up at 0 or 8.
double solveTrebleGain(const std::function<double(double)>& firstTap, double wanted) {
    constexpr int kBisections = 36;
    double low = 0, high = 8;
    for (int i = 0; i < kBisections; ++i) {
        const double middle = (low + high) / 2;
        (firstTap(middle) < wanted ? low : high) = middle;
    }
    return (low + high) / 2;
}

Taps convolved(const Taps& a, const Taps& b, size_t taps) {
    Taps product(taps);
    for (size_t n = 0; n < taps; ++n) {
        for (size_t k = 0; k <= n; ++k)
            product[n] += tapOrZero(a, k) * tapOrZero(b, n - k);
    }
    return product;
}

// Long division: what the earlier quotient taps already contribute is subtracted before dividing
// by divisor[0], which must not be zero. {1} over {1, 0.5} gives 1, -0.5, 0.25 and so on.
Taps deconvolved(const Taps& dividend, const Taps& divisor, size_t taps) {
    Taps quotient(taps);
    for (size_t n = 0; n < taps; ++n) {
        double rest = tapOrZero(dividend, n);
        for (size_t k = 0; k < n; ++k)
            rest -= quotient[k] * tapOrZero(divisor, n - k);
        quotient[n] = rest / divisor[0];
    }
    return quotient;
}

Taps tapered(Taps response) {
    const size_t length = response.size() / 8;
    // k counts from the end. Of 64 taps the last 8 fade, from a factor of 0.97 down to 0.03;
    // responses shorter than 8 taps stay as they are.
    for (size_t k = 1; k <= length; ++k)
        response[response.size() - k] *= 0.5 - 0.5 * std::cos(pi * double(k) / double(length + 1));
    return response;
}

double dcGain(const Taps& response) { return std::accumulate(response.begin(), response.end(), 0.0); }

// The taps must not sum to zero, since the factor divides by that sum.
Taps withDcGain(Taps response, double gain) {
    const double factor = gain / dcGain(response);
    for (double& tap : response)
        tap *= factor;
    return response;
}

std::complex<double> frequencyResponse(const Taps& response, double hz, double sampleRate) {
    const std::complex<double> delay = std::polar(1.0, -2 * pi * hz / sampleRate);
    // Horner's scheme from the oldest tap to the newest, so tap k ends up multiplied by the delay
    // k times.
    return std::accumulate(response.rbegin(), response.rend(), std::complex<double>{},
                           [&](std::complex<double> sum, double tap) { return sum * delay + tap; });
}

Taps fitCausalFir(const FirFit& fit) {
    const Correlations sums = correlate(fit);
    const size_t fixed = fit.fixedTaps.size();
    // There may be no more fixed taps than taps in all, or this unsigned difference wraps around.
    const size_t free = fit.taps - fixed;

    std::vector<Taps> matrix(free, Taps(free));
    Taps rightSide(free);
    for (size_t row = 0; row < free; ++row) {
        const size_t tap = fixed + row;
        for (size_t column = 0; column < free; ++column)
            matrix[row][column] = sums.ofWeight[std::max(row, column) - std::min(row, column)];
        // Adding the regularisation to the diagonal, and its product with the prior to the right
        // side, pulls each free tap towards the prior. It also keeps the pivots away from zero
        // where the weights alone would not.
        matrix[row][row] += fit.regularisation;
        rightSide[row] = sums.ofTarget[tap] + fit.regularisation * tapOrZero(fit.prior, tap);
        // The fixed taps are known, so their share moves to the right side. The lag is never
        // negative, as each free tap comes after all the fixed ones.
        for (size_t k = 0; k < fixed; ++k)
            rightSide[row] -= sums.ofWeight[tap - k] * fit.fixedTaps[k];
    }

    Taps result = fit.fixedTaps;
    for (double tap : solvePositiveDefinite(std::move(matrix), std::move(rightSide)))
        result.push_back(tap);
    return result;
}

}  // namespace qvapo
