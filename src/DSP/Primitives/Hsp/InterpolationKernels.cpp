// The converters' kernels are samples of one smooth, even pulse eight samples wide,
// h(t) = sum over k of c[k] cos(pi k t / 4). Its eight terms are fitted by least squares to three
// reference rows.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>

#include "DSP/Primitives/Hsp/Interpolation.h"

namespace qvapo::hsp {
namespace {

constexpr size_t kTerms = 8;
using Terms = std::array<double, kTerms>;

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

/// The cosines at one tap of one row. Time is an exact ratio, so mirrored taps get identical values.
Terms cosinesAt(size_t rows, size_t row, size_t tap) {
    const double t = std::abs((tap - 3.0) * rows - (row + 0.5)) / rows;
    Terms cosines;
    for (size_t k = 0; k < kTerms; ++k)
        cosines[k] = std::cos(std::numbers::pi * k * t / 4);
    return cosines;
}

/// Gauss-Jordan elimination; normal equations are positive definite and need no pivoting.
Terms solve(std::array<Terms, kTerms> matrix, Terms rhs) {
    for (size_t pivot = 0; pivot < kTerms; ++pivot) {
        for (size_t i = 0; i < kTerms; ++i) {
            if (i == pivot)
                continue;
            const double factor = matrix[i][pivot] / matrix[pivot][pivot];
            for (size_t j = 0; j < kTerms; ++j)
                matrix[i][j] -= factor * matrix[pivot][j];
            rhs[i] -= factor * rhs[pivot];
        }
    }
    for (size_t i = 0; i < kTerms; ++i)
        rhs[i] /= matrix[i][i];
    return rhs;
}

Terms fitPulse(size_t rows, const ReferenceRows& reference) {
    std::array<Terms, kTerms> normal{};
    Terms projection{};
    for (size_t quarter = 0; quarter < reference.size(); ++quarter) {
        for (size_t tap = 0; tap < reference[quarter].size(); ++tap) {
            const Terms cosines = cosinesAt(rows, quarter * rows / 4, tap);
            for (size_t i = 0; i < kTerms; ++i) {
                projection[i] += cosines[i] * reference[quarter][tap];
                for (size_t j = 0; j < kTerms; ++j)
                    normal[i][j] += cosines[i] * cosines[j];
            }
        }
    }
    return solve(normal, projection);
}

template <size_t Rows>
std::array<InterpolationKernel, Rows> designKernels(const ReferenceRows& reference) {
    const Terms pulse = fitPulse(Rows, reference);
    std::array<InterpolationKernel, Rows> kernels;
    for (size_t row = 0; row < Rows; ++row) {
        for (size_t tap = 0; tap < kernels[row].size(); ++tap)
            kernels[row][tap] =
                std::inner_product(pulse.begin(), pulse.end(), cosinesAt(Rows, row, tap).begin(), 0.0);
    }
    return kernels;
}

}  // namespace

const std::array<InterpolationKernel, 80>& kernelsTo48k() {
    static const auto kernels = designKernels<80>(kReferenceTo48k);
    return kernels;
}

const std::array<InterpolationKernel, 160>& kernelsTo96k() {
    static const auto kernels = designKernels<160>(kReferenceTo96k);
    return kernels;
}

}  // namespace qvapo::hsp
