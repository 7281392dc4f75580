// CHspSystem: the float FIR filters.
//
// The lanes of a vector hold neighbouring outputs, not neighbouring taps. Each output therefore sums
// its taps in ascending order wherever it falls in a block, and results do not depend on block size.

#include <algorithm>
#include <array>

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Hsp/CoupledLine.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

enum class Start { FromZero, FromOutput };

/// 4 * Vectors outputs, whose sums stay in registers over all taps.
template <Start From, size_t Vectors>
void convolveVectors(float* out, const float* window, const float* coefs, size_t taps) {
    std::array<Float4, Vectors> sums{};
    if constexpr (From == Start::FromOutput) {
        for (size_t v = 0; v < Vectors; ++v)
            sums[v] = load4(out + 4 * v);
    }
    for (size_t j = 0; j < taps; ++j) {
        for (size_t v = 0; v < Vectors; ++v)
            sums[v] += coefs[j] * load4(window + j + 4 * v);
    }
    for (size_t v = 0; v < Vectors; ++v)
        store4(out + 4 * v, sums[v]);
}

float addProducts(float sum, const float* window, const float* coefs, size_t taps) {
    for (size_t j = 0; j < taps; ++j)
        sum += coefs[j] * window[j];
    return sum;
}

/// out[i] = sum of coefs[j] * window[i + j]
template <Start From>
void convolve(float* out, const float* window, const float* coefs, size_t taps, size_t n) {
    // Six sums hide the latency of an addition and still fit the eight registers of 32-bit code.
    size_t i = 0;
    for (; i + 24 <= n; i += 24)
        convolveVectors<From, 6>(out + i, window + i, coefs, taps);
    for (; i + 8 <= n; i += 8)
        convolveVectors<From, 2>(out + i, window + i, coefs, taps);
    for (; i + 4 <= n; i += 4)
        convolveVectors<From, 1>(out + i, window + i, coefs, taps);
    for (; i < n; ++i)
        out[i] = addProducts(From == Start::FromOutput ? out[i] : 0, window + i, coefs, taps);
}

}  // namespace

void CHspSystem::FirFilter(float* out, const float* in, const float* coefs, uint32_t taps, uint32_t n) const {
    if (n != 0)
        convolve<Start::FromZero>(out, in + 1, coefs, taps, n);
}

void CHspSystem::ShufflerFirAccumulate(float* outA, float* outB, const float* inA, const float* inB,
                                       const float* coefSum, const float* coefDiff, uint32_t taps,
                                       uint32_t n) const {
    // Tiles of outputs by taps let the inputs' sum and difference be formed once, on the stack.
    constexpr size_t kTile = 192;
    std::array<float, 2 * kTile> sumIn, diffIn;
    std::array<float, kTile> sumOut, diffOut;

    for (size_t first = 0; first < n; first += kTile) {
        const size_t outputs = std::min(kTile, n - first);
        std::fill_n(sumOut.begin(), outputs, 0.0f);
        std::fill_n(diffOut.begin(), outputs, 0.0f);
        for (size_t tap = 0; tap < taps; tap += kTile) {
            const size_t tileTaps = std::min(kTile, taps - tap);
            for (size_t i = 0; i < outputs + tileTaps - 1; ++i) {
                sumIn[i] = inA[first + tap + i] + inB[first + tap + i];
                diffIn[i] = inA[first + tap + i] - inB[first + tap + i];
            }
            convolve<Start::FromOutput>(sumOut.data(), sumIn.data(), coefSum + tap, tileTaps, outputs);
            convolve<Start::FromOutput>(diffOut.data(), diffIn.data(), coefDiff + tap, tileTaps, outputs);
        }
        for (size_t i = 0; i < outputs; ++i) {
            outA[first + i] += sumOut[i] + diffOut[i];
            outB[first + i] += sumOut[i] - diffOut[i];
        }
    }
}

void CrossCoupledFirStep(float* a, float* b, const float* inA, const float* inB, uint32_t n,
                         const float* coefs, uint32_t order) {
    // Over the older taps, four outputs do not depend on each other; only the newest four taps can
    // meet a sample of the same group.
    constexpr size_t kGroup = 4;
    for (size_t first = 0; first < n; first += kGroup) {
        const size_t outputs = std::min(kGroup, n - first);
        const size_t older = outputs == kGroup && order > kGroup ? order - kGroup : 0;
        Float4 sumsA{};
        Float4 sumsB{};
        for (size_t k = 0; k < older; ++k) {
            sumsA += coefs[k] * load4(b + first + 1 + k);
            sumsB += coefs[k] * load4(a + first + 1 + k);
        }
        for (size_t lane = 0; lane < outputs; ++lane) {
            const size_t i = first + lane;
            float sumA = sumsA[lane];
            float sumB = sumsB[lane];
            for (size_t k = older; k < order; ++k) {
                sumA += coefs[k] * b[i + 1 + k];
                sumB += coefs[k] * a[i + 1 + k];
            }
            a[order + i] = sumA + inA[i];
            b[order + i] = sumB + inB[i];
        }
    }
}

void CHspSystem::CrossCoupledRecursiveFir(const float* inA, const float* inB, float* outA, float* outB,
                                          float* histA, float* histB, uint32_t n, const float* coefs,
                                          uint32_t order, float* workA, float* workB) const {
    hsp::runCrossCoupled(CrossCoupledFirStep, {inA, outA, histA, workA}, {inB, outB, histB, workB}, n, coefs,
                         order);
}

}  // namespace qvapo
