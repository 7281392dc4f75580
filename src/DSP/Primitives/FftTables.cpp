#include <cmath>
#include <numbers>

#include "DSP/Primitives/Fft.h"

// Each table is filled by the initialiser of a local static: that runs once however many threads configure at
// the same time, so no rewrite can overlap another stream's transform.

namespace qvapo {
namespace {

constexpr uint32_t kIndexBits = dsp_log2(g_fftMaxSize);

bool fillTwiddles() {
    constexpr double kRadiansPerEntry = 2.0 * std::numbers::pi / g_fftMaxSize;
    for (size_t i = 0; i < g_fftSin.size(); ++i) {
        const double angle = static_cast<double>(i) * kRadiansPerEntry;
        g_fftSin[i] = static_cast<float>(-std::sin(angle));
        g_fftCos[i] = static_cast<float>(-std::cos(angle));
    }
    constexpr size_t kQuarterTurn = g_fftMaxSize / 4;  // exact, though pi / 2 is not
    g_fftSin[kQuarterTurn] = -1.0f;
    g_fftCos[kQuarterTurn] = 0.0f;
    return true;
}

bool fillBitrev() {
    for (uint32_t i = 0; i < g_fftMaxSize; ++i)
        g_fftBitrev[i] = dsp_bit_reverse(i, kIndexBits);
    return true;
}

bool fillBitrevNext() {
    for (uint32_t i = 0; i < g_fftMaxSize; ++i)
        g_fftBitrevNext[i] = dsp_bit_reverse(dsp_bit_reverse(i, kIndexBits) + 1, kIndexBits);
    return true;
}

}  // namespace

std::array<float, g_fftMaxSize / 2> g_fftSin;
std::array<float, g_fftMaxSize / 2> g_fftCos;
std::array<uint32_t, g_fftMaxSize> g_fftBitrev;
std::array<uint32_t, g_fftMaxSize> g_fftBitrevNext;

void dsp_fft_init_twiddles() { [[maybe_unused]] static const bool filled = fillTwiddles(); }

void dsp_fft_init_bitrev_a() { [[maybe_unused]] static const bool filled = fillBitrev(); }

void dsp_fft_init_bitrev_b() { [[maybe_unused]] static const bool filled = fillBitrevNext(); }

void dsp_fft_init_tables() {
    dsp_fft_init_twiddles();
    dsp_fft_init_bitrev_a();
    dsp_fft_init_bitrev_b();
}

void dsp_fft_init() { dsp_fft_init_tables(); }

}  // namespace qvapo
