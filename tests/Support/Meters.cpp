#include "Support/Meters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace qvapo::test {
namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 2 * std::numbers::pi;

double dot(Samples a, Samples b) {
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += static_cast<double>(a[i]) * b[i];
    return sum;
}

double hann(size_t i, size_t length) { return 0.5 - 0.5 * std::cos(kTwoPi * i / length); }

/// In place, radix 2, for a length that is a power of two: the samples in bit-reversed order, then
/// butterflies of every span, their twiddles computed once for the whole length.
void fft(std::vector<Complex>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    std::vector<Complex> twiddles(n / 2);
    for (size_t k = 0; k < twiddles.size(); ++k)
        twiddles[k] = std::polar(1.0, -kTwoPi * static_cast<double>(k) / static_cast<double>(n));
    for (size_t span = 1; span < n; span *= 2) {
        const size_t stride = n / (2 * span);
        for (size_t start = 0; start < n; start += 2 * span) {
            for (size_t k = 0; k < span; ++k) {
                const Complex turned = x[start + span + k] * twiddles[k * stride];
                x[start + span + k] = x[start + k] - turned;
                x[start + k] += turned;
            }
        }
    }
}

/// The one-sided power spectrum of x under a Hann window, scaled so that its sum is the mean square.
std::vector<double> powerSpectrum(Samples x) {
    constexpr double kHannPower = 0.375;
    std::vector<Complex> bins(std::bit_ceil(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        bins[i] = x[i] * hann(i, x.size());
    fft(bins);
    std::vector<double> power(bins.size() / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (k == 0 ? 1 : 2) * std::norm(bins[k]) / (kHannPower * x.size() * bins.size());
    return power;
}

}  // namespace

double toDb(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-20)); }
double fromDb(double db) { return std::pow(10.0, db / 20); }

double rms(Samples x) { return std::sqrt(dot(x, x) / x.size()); }
double rmsDb(Samples x) { return toDb(rms(x)); }

double peak(Samples x) { return maxDifference(x, Signal(x.size())); }

bool allFinite(Samples x) {
    return std::ranges::all_of(x, [](float sample) { return std::isfinite(sample); });
}

double maxDifference(Samples a, Samples b) {
    if (a.size() != b.size() || !allFinite(a) || !allFinite(b))
        return std::numeric_limits<double>::infinity();
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(static_cast<double>(a[i]) - b[i]));
    return largest;
}

double correlation(Samples a, Samples b) {
    const size_t length = std::min(a.size(), b.size());
    return dot(a, b) / (length * rms(a.first(length)) * rms(b.first(length)));
}

std::vector<double> crossCorrelation(Samples output, Samples input, size_t maxLag) {
    // Every lag at once: the transform of the correlation is that of the output times the conjugate of
    // that of the input, and zeros up to the sum of their lengths keep the lags from wrapping round.
    std::vector<Complex> product(std::bit_ceil(output.size() + input.size()));
    std::vector<Complex> in(product.size());
    std::ranges::copy(output, product.begin());
    std::ranges::copy(input, in.begin());
    fft(product);
    fft(in);
    for (size_t k = 0; k < product.size(); ++k)
        product[k] = std::conj(product[k] * std::conj(in[k]));
    fft(product);  // the conjugate of the inverse transform, times its length; the real part is the same

    std::vector<double> strength(std::min(maxLag + 1, output.size()));
    for (size_t lag = 0; lag < strength.size(); ++lag)
        strength[lag] = product[lag].real() / product.size();
    return strength;
}

size_t delayOf(Samples output, Samples input, size_t maxLag) {
    const std::vector<double> strength = crossCorrelation(output, input, maxLag);
    const auto magnitude = [](double value) { return std::abs(value); };
    return std::ranges::max_element(strength, {}, magnitude) - strength.begin();
}

Complex tone(Samples x, double hz, double sampleRate) {
    Complex sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * hann(i, x.size()) * std::polar(1.0, -kTwoPi * hz / sampleRate * i);
    return sum * (4.0 / x.size());
}

double toneDb(Samples x, double hz, double sampleRate) { return toDb(std::abs(tone(x, hz, sampleRate))); }

Complex responseAt(Samples impulseResponse, double hz, double sampleRate) {
    Complex sum;
    for (size_t i = 0; i < impulseResponse.size(); ++i)
        sum += static_cast<double>(impulseResponse[i]) * std::polar(1.0, -kTwoPi * hz / sampleRate * i);
    return sum;
}

double responseDbAt(Samples impulseResponse, double hz, double sampleRate) {
    return toDb(std::abs(responseAt(impulseResponse, hz, sampleRate)));
}

std::vector<Complex> dft(Samples x) {
    std::vector<Complex> bins(x.size() / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = responseAt(x, k, x.size());
    return bins;
}

double bandLevelDb(Samples x, double lowHz, double highHz, double sampleRate) {
    const std::vector<double> power = powerSpectrum(x);
    const auto binAt = [&](double hz) {
        return power.begin() +
               std::min<size_t>(std::lround(2 * hz / sampleRate * power.size()), power.size());
    };
    return toDb(std::sqrt(std::accumulate(binAt(lowHz), binAt(highHz), 0.0)));
}

double dominantHz(Samples x, double sampleRate) {
    const std::vector<double> power = powerSpectrum(x);
    const size_t k = std::max_element(power.begin() + 1, power.end() - 1) - power.begin();
    // A windowed peak is close to a parabola on a logarithmic scale.
    const double below = toDb(power[k - 1]), at = toDb(power[k]), above = toDb(power[k + 1]);
    const double offset = 0.5 * (below - above) / (below - 2 * at + above);
    return (k + offset) * sampleRate / (2 * power.size());
}

}  // namespace qvapo::test
