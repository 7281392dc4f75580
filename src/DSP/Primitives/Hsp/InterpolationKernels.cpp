// The converters' kernels are samples of one smooth, even pulse eight samples wide. Three reference rows,
// at the start, a quarter and half of a sample, fix it at 24 points on each side; between them it is the
// natural cubic spline through them, so that the kernels meet those rows and change smoothly from row to row.

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

#include "DSP/Primitives/Hsp/Interpolation.h"

namespace qvapo::hsp {
namespace {

/// The kernels at the start, a quarter and half of a sample.
using ReferenceRows = std::array<InterpolationKernel, 3>;

constexpr ReferenceRows kReferenceTo48k{{
    {0.012549, -0.058588, 0.110864, 0.800520, 0.120111, -0.060641, 0.012770, 0.000300},
    {0.007301, -0.019899, -0.033462, 0.730476, 0.333545, -0.095161, 0.014115, 0.000824},
    {0.002964, 0.005299, -0.096265, 0.551155, 0.561884, -0.094902, 0.004448, 0.003130},
}};

constexpr ReferenceRows kReferenceTo96k{{
    {0.011442, -0.065249, 0.129148, 0.779762, 0.133686, -0.066175, 0.011507, 0.000841},
    {0.007404, -0.028286, -0.016910, 0.716285, 0.339127, -0.094789, 0.010540, 0.000982},
    {0.003302, -0.001312, -0.087537, 0.549951, 0.554980, -0.086644, -0.001801, 0.003386},
}};

/// The distance from the pulse's centre of one tap of one row. It is an exact ratio, so that mirrored taps
/// get identical values.
constexpr double timeAt(size_t rows, size_t row, size_t tap) {
    const double offset = ((tap - 3.0) * rows - (row + 0.5)) / rows;
    return offset < 0 ? -offset : offset;
}

/// The points that the reference rows fix, on both sides of the centre so that the pulse is even.
constexpr size_t kKnots = 2 * std::tuple_size_v<ReferenceRows> * std::tuple_size_v<InterpolationKernel>;

/// A natural cubic spline through kKnots points in increasing order of time.
class Spline {
public:
    constexpr Spline(const std::array<double, kKnots>& times, const std::array<double, kKnots>& values)
        : t_(times), y_(values) {
        // The tridiagonal system for the second derivatives, by elimination downwards and substitution back.
        std::array<double, kKnots> diagonal{}, rhs{};
        for (size_t i = 1; i + 1 < kKnots; ++i) {
            const double before = t_[i] - t_[i - 1], after = t_[i + 1] - t_[i];
            diagonal[i] = 2 * (before + after);
            rhs[i] = 6 * ((y_[i + 1] - y_[i]) / after - (y_[i] - y_[i - 1]) / before);
            if (i > 1) {
                const double factor = before / diagonal[i - 1];
                diagonal[i] -= factor * before;
                rhs[i] -= factor * rhs[i - 1];
            }
        }
        for (size_t i = kKnots - 2; i >= 1; --i)
            curvature_[i] = (rhs[i] - (t_[i + 1] - t_[i]) * curvature_[i + 1]) / diagonal[i];
    }

    constexpr double operator()(double t) const {
        const auto after = std::upper_bound(t_.begin() + 1, t_.end() - 1, t);
        const auto i = static_cast<size_t>(after - t_.begin()) - 1;
        const double width = t_[i + 1] - t_[i], a = (t_[i + 1] - t) / width, b = 1 - a;
        return a * y_[i] + b * y_[i + 1] +
               ((a * a * a - a) * curvature_[i] + (b * b * b - b) * curvature_[i + 1]) * width * width / 6;
    }

private:
    std::array<double, kKnots> t_, y_, curvature_{};
};

/// The pulse through the reference rows.
constexpr Spline fitPulse(size_t rows, const ReferenceRows& reference) {
    std::array<std::pair<double, double>, kKnots> points{};
    size_t next = 0;
    for (size_t quarter = 0; quarter < reference.size(); ++quarter) {
        for (size_t tap = 0; tap < reference[quarter].size(); ++tap) {
            const double t = timeAt(rows, quarter * rows / 4, tap);
            points[next++] = {t, reference[quarter][tap]};
            points[next++] = {-t, reference[quarter][tap]};
        }
    }
    std::ranges::sort(points);
    std::array<double, kKnots> times{}, values{};
    for (size_t i = 0; i < kKnots; ++i)
        std::tie(times[i], values[i]) = points[i];
    return Spline(times, values);
}

template <size_t Rows>
constexpr std::array<InterpolationKernel, Rows> designKernels(const ReferenceRows& reference) {
    const Spline pulse = fitPulse(Rows, reference);
    std::array<InterpolationKernel, Rows> kernels{};
    for (size_t row = 0; row < Rows; ++row) {
        for (size_t tap = 0; tap < kernels[row].size(); ++tap)
            kernels[row][tap] = pulse(timeAt(Rows, row, tap));
    }
    return kernels;
}

/// Designed as the code is compiled, so that no processing call builds them.
constexpr auto kKernelsTo48k = designKernels<80>(kReferenceTo48k);
constexpr auto kKernelsTo96k = designKernels<160>(kReferenceTo96k);

}  // namespace

const std::array<InterpolationKernel, 80>& kernelsTo48k() { return kKernelsTo48k; }

const std::array<InterpolationKernel, 160>& kernelsTo96k() { return kKernelsTo96k; }

}  // namespace qvapo::hsp
