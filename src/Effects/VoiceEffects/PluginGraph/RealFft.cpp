// After Sorensen, Jones, Heideman and Burrus, "Real-valued fast Fourier transform algorithms" (1987).

#include "Effects/VoiceEffects/PluginGraph/RealFft.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

constexpr float kSqrt2 = 1.4142135f;

/// Calls `visit` with the start of every block of `size` values that is a transform of its own.
template <class Visit>
[[gnu::always_inline]] inline void forEachBlock(float* x, size_t n, size_t size, Visit visit) {
    for (size_t start = 0, stride = 2 * size; start < n; start = 2 * stride - size, stride *= 4) {
        for (size_t i = start; i < n; i += stride)
            visit(x + i);
    }
}

/// One butterfly at a time.
struct OneLane {
    using Value = float;

    static float gather(const float* table, size_t index, size_t stride) { return table[index * stride]; }
    static float loadRising(const float* at) { return *at; }
    static float loadFalling(const float* at) { return *at; }
    static void storeRising(float* at, float value) { *at = value; }
    static void storeFalling(float* at, float value) { *at = value; }
};

/// Four neighbouring butterflies, whose values run up from one end of each quarter and down from the other.
struct FourLanes {
    using Value = Float4;

    static Float4 gather(const float* table, size_t index, size_t stride) {
        const float* at = table + index * stride;
        return Float4{at[0], at[stride], at[2 * stride], at[3 * stride]};
    }
    static Float4 loadRising(const float* at) { return load4(at); }
    static Float4 loadFalling(const float* at) { return reversed(load4(at - 3)); }
    static void storeRising(float* at, Float4 value) { store4(at, value); }
    static void storeFalling(float* at, Float4 value) { store4(at - 3, reversed(value)); }
};

/// The two values that a butterfly takes from each quarter of a block: at j from its start and from its end.
template <class T>
struct Butterfly {
    T rising[4];
    T falling[4];
};

/// The twiddles of an angle and of three times that angle.
template <class T>
struct Rotation {
    T cos1, sin1, cos3, sin3;
};

/// Joins a transform of half the size with two of a quarter. A block's quarters are `q` values long.
struct Forward {
    static void atZero(float* x, size_t q) {
        const float sum = x[3 * q] + x[2 * q];
        x[3 * q] -= x[2 * q];
        x[2 * q] = x[0] - sum;
        x[0] += sum;
    }

    static void atEighth(float* x, size_t q) {
        const float sum = (x[2 * q] + x[3 * q]) / kSqrt2;
        const float difference = (x[2 * q] - x[3 * q]) / kSqrt2;
        x[3 * q] = x[q] - sum;
        x[2 * q] = -x[q] - sum;
        x[q] = x[0] - difference;
        x[0] += difference;
    }

    template <class T>
    [[gnu::always_inline]] static Butterfly<T> rotate(const Butterfly<T>& in, const Rotation<T>& w) {
        const auto& [up, down] = in;
        const T re1 = up[2] * w.cos1 + down[2] * w.sin1, im1 = down[2] * w.cos1 - up[2] * w.sin1;
        const T re3 = up[3] * w.cos3 + down[3] * w.sin3, im3 = down[3] * w.cos3 - up[3] * w.sin3;
        const T reSum = re1 + re3, imSum = im1 + im3, reDiff = re1 - re3, imDiff = im1 - im3;
        return {{up[0] + reSum, down[0] + imDiff, imSum - down[1], up[1] - reDiff},
                {down[0] - imDiff, up[0] - reSum, -up[1] - reDiff, down[1] + imSum}};
    }
};

/// Takes them apart again.
struct Inverse {
    static void atZero(float* x, size_t q) {
        const float difference = x[0] - x[2 * q];
        x[0] += x[2 * q];
        x[q] *= 2;
        x[2 * q] = difference - 2 * x[3 * q];
        x[3 * q] = difference + 2 * x[3 * q];
    }

    static void atEighth(float* x, size_t q) {
        const float difference = (x[q] - x[0]) / kSqrt2;
        const float sum = (x[3 * q] + x[2 * q]) / kSqrt2;
        x[0] += x[q];
        x[q] = x[3 * q] - x[2 * q];
        x[2 * q] = 2 * (-sum - difference);
        x[3 * q] = 2 * (difference - sum);
    }

    template <class T>
    [[gnu::always_inline]] static Butterfly<T> rotate(const Butterfly<T>& in, const Rotation<T>& w) {
        const auto& [up, down] = in;
        const T reSum = up[0] - down[1], imSum = down[3] + up[2];
        const T reDiff = -(up[3] + down[2]), imDiff = up[1] - down[0];
        const T re1 = reSum + reDiff, im1 = imSum + imDiff, re3 = reSum - reDiff, im3 = imSum - imDiff;
        return {{up[0] + down[1], up[3] - down[2], re1 * w.cos1 - im1 * w.sin1, re3 * w.cos3 - im3 * w.sin3},
                {down[0] + up[1], down[3] - up[2], im1 * w.cos1 + re1 * w.sin1, im3 * w.cos3 + re3 * w.sin3}};
    }
};

/// The butterflies at angle j, and at the following ones that the lanes hold, in every block of a stage.
template <class Direction, class Lanes>
void rotateBlocks(float* x, size_t n, size_t size, size_t j, Twiddles twiddles) {
    using T = typename Lanes::Value;
    const size_t step = n / size;
    const size_t quarter = size / 4;
    const Rotation<T> rotation{Lanes::gather(twiddles.cosine, j, step), Lanes::gather(twiddles.sine, j, step),
                               Lanes::gather(twiddles.cosine, j, 3 * step),
                               Lanes::gather(twiddles.sine, j, 3 * step)};
    forEachBlock(x, n, size, [=](float* block) {
        Butterfly<T> values;
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k) {
            values.rising[k] = Lanes::loadRising(block + k * quarter + j);
            values.falling[k] = Lanes::loadFalling(block + (k + 1) * quarter - j);
        }
        values = Direction::rotate(values, rotation);
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k) {
            Lanes::storeRising(block + k * quarter + j, values.rising[k]);
            Lanes::storeFalling(block + (k + 1) * quarter - j, values.falling[k]);
        }
    });
}

template <class Direction>
void runStage(float* x, size_t n, size_t size, Twiddles twiddles) {
    const size_t quarter = size / 4;
    const size_t eighth = size / 8;
    forEachBlock(x, n, size, [=](float* block) {
        Direction::atZero(block, quarter);
        if (eighth != 0)
            Direction::atEighth(block + eighth, quarter);
    });
    for (size_t j = 1; j < 4 && j < eighth; ++j)
        rotateBlocks<Direction, OneLane>(x, n, size, j, twiddles);
    for (size_t j = 4; j < eighth; j += 4)
        rotateBlocks<Direction, FourLanes>(x, n, size, j, twiddles);
}

/// Calls visit(i, j) for every index i below `count` whose bit-reversed one, j, is not lower.
template <class Visit>
void forEachReversedPair(size_t count, Visit visit) {
    for (size_t i = 0, j = 0; i < count; ++i) {
        if (i <= j)
            visit(i, j);
        size_t bit = count / 2;
        for (; j & bit; bit /= 2)
            j ^= bit;
        j |= bit;
    }
}

/// The sixteen values whose indices differ only in their two highest and two lowest bits.
struct Tile {
    Tile(const float* x, size_t quarter)
        : a(load4(x)), b(load4(x + 2 * quarter)), c(load4(x + quarter)), d(load4(x + 3 * quarter)) {
        _MM_TRANSPOSE4_PS(a, b, c, d);
    }

    /// Stores them with those four bits reversed.
    void store(float* x, size_t quarter) const {
        store4(x, a);
        store4(x + 2 * quarter, b);
        store4(x + quarter, c);
        store4(x + 3 * quarter, d);
    }

    Float4 a, b, c, d;
};

}  // namespace

CCosineSineTable::CCosineSineTable(size_t length) : length_(length), values_(3 * length / 4 + 2) {
    for (size_t i = 0; i < values_.size(); ++i)
        values_[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / length));
}

void BitReverseReorder(float* x, size_t n) {
    constexpr size_t kTileSize = 16;
    if (n < kTileSize) {
        forEachReversedPair(n, [=](size_t i, size_t j) { std::swap(x[i], x[j]); });
        return;
    }
    forEachReversedPair(n / kTileSize, [=](size_t i, size_t j) {
        const Tile first(x + 4 * i, n / 4), second(x + 4 * j, n / 4);
        first.store(x + 4 * j, n / 4);
        second.store(x + 4 * i, n / 4);
    });
}

void RealFftRadix2Pass(float* x, size_t n) {
    if (n < 2)
        return;
    forEachBlock(x, n, 2, [](float* pair) {
        const float first = pair[0];
        pair[0] = first + pair[1];
        pair[1] = first - pair[1];
    });
}

void RealFftForward(float* x, size_t n, unsigned order, Twiddles twiddles) {
    BitReverseReorder(x, n);
    RealFftRadix2Pass(x, n);
    for (unsigned stage = 2; stage <= order; ++stage)
        runStage<Forward>(x, n, size_t{1} << stage, twiddles);
}

void RealFftInverse(float* x, size_t n, unsigned order, Twiddles twiddles) {
    for (unsigned stage = order; stage >= 2; --stage)
        runStage<Inverse>(x, n, size_t{1} << stage, twiddles);
    RealFftRadix2Pass(x, n);
    BitReverseReorder(x, n);
}

}  // namespace qvapo
