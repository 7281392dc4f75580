#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "DSP/Primitives/Float4.h"

// The linear prediction of the key-click suppressor. The sizes are template arguments, so that all
// scratch memory is on the stack and the sums over the lags stay in registers.

namespace qvapo {

/// r[k] = the sum of x[i] x[i + k], for k = 0 to MaxLag. Four lags advance together.
template <size_t MaxLag, size_t Length>
std::array<float, MaxLag + 1> laggedProducts(const float* x) {
    constexpr size_t kGroups = MaxLag / 4 + 1;
    std::array<float, Length + 4 * kGroups> padded;
    std::fill(std::copy_n(x, Length, padded.begin()), padded.end(), 0.0f);

    std::array<Float4, kGroups> sums{};
    for (size_t i = 0; i < Length; ++i)
#pragma GCC unroll 8
        for (size_t group = 0; group < kGroups; ++group)
            sums[group] += padded[i] * load4(&padded[i + 4 * group]);

    std::array<float, MaxLag + 1> r;
    for (size_t lag = 0; lag <= MaxLag; ++lag)
        r[lag] = sums[lag / 4][lag % 4];
    return r;
}

/// The autocorrelation of a block. Silence counts as one step of a 16-bit sample, to have a solution.
template <size_t Order, size_t Length>
std::array<float, Order + 1> keyclick_autocorrelation(const float* x) {
    auto r = laggedProducts<Order, Length>(x);
    if (r[0] == 0)
        r[0] = 3.0518509e-05f;
    return r;
}

/// The prediction-error polynomial of an autocorrelation, by the Levinson-Durbin recursion. It stops
/// at a lower order if rounding leaves no error to divide by.
template <size_t Size>
std::array<float, Size> keyclick_levinson(const std::array<float, Size>& r) {
    std::array<float, Size> a{1};
    float error = r[0];
    for (size_t i = 1; i < Size && error > 0; ++i) {
        float residual = r[i];
        for (size_t j = 1; j < i; ++j)
            residual += a[j] * r[i - j];
        const float reflection = -residual / error;
        const auto lower = a;
        for (size_t j = 1; j < i; ++j)
            a[j] += reflection * lower[i - j];
        a[i] = reflection;
        error *= 1 - reflection * reflection;
    }
    return a;
}

/// Takes out of each block of a stream what a predictor fitted to that block can foresee.
template <size_t Order, size_t Length>
class Whitener {
public:
    using Block = std::array<float, Length>;

    Block predictionError(const float* block) {
        const auto a = keyclick_levinson(keyclick_autocorrelation<Order, Length>(block));

        std::array<float, Order + Length> stream;
        std::copy_n(block, Length, std::ranges::copy(history_, stream.begin()).out);
        std::copy_n(block + Length - Order, Order, history_.begin());

        Block error;
        forEachSample(Length, [a, x = &stream[Order], out = error.data()](auto at) {
            auto sum = at.load(x);
#pragma GCC unroll 10
            for (size_t k = 1; k <= Order; ++k)
                sum += at.load(x - k) * a[k];
            at.store(out, sum);
        });
        return error;
    }

    /// The next block is predicted as if silence came before it.
    void clearHistory() { history_.fill(0); }

private:
    std::array<float, Order> history_{};
};

}  // namespace qvapo
