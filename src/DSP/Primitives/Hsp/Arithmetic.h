#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

// The rounding and integer rules that the operations of CHspSystem share.

namespace qvapo::hsp {

constexpr int32_t kQ15One = 32768;
constexpr float kInt16Step = 0x1p-15f;
constexpr float kRoundingBias = 1.5e-8f;

/// The nearest integer, ties to even, modulo 2^32. Adding 1.5 * 2^52 leaves it in the low bits of the
/// mantissa, so no value is out of range for the conversion.
constexpr int32_t nearestInteger(float x) {
    return static_cast<int32_t>(std::bit_cast<uint64_t>(static_cast<double>(x) + 0x1.8p52));
}

constexpr int32_t roundSample(float x) { return nearestInteger(x + kRoundingBias); }

/// Both limits must be exact in single precision.
constexpr int32_t roundSample(float x, int32_t lowest, int32_t highest) {
    return roundSample(std::clamp(x, static_cast<float>(lowest), static_cast<float>(highest)));
}

constexpr int16_t roundToInt16(float x) { return static_cast<int16_t>(roundSample(x, INT16_MIN, INT16_MAX)); }

constexpr int16_t saturateToInt16(int32_t x) {
    return static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
}

constexpr int32_t wrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrappingSubtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrappingMultiply(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

constexpr uint32_t roundDown(uint32_t n, uint32_t group) { return n - n % group; }
constexpr uint32_t roundUp(uint32_t n, uint32_t group) { return roundDown(n + group - 1, group); }

/// A gain ramp as the 16-bit lanes of a vector keep it: the first values wrap, later ones saturate.
template <int32_t Lanes>
class LaneRamp {
public:
    LaneRamp(int32_t start, int32_t step) : stride_(static_cast<int16_t>(Lanes * step)) {
        for (int32_t lane = 0; lane < Lanes; ++lane)
            gains_[lane] = static_cast<int16_t>(start + lane * step);
    }

    /// The gain of each sample in turn.
    int16_t next() {
        int16_t& gain = gains_[count_++ % Lanes];
        return std::exchange(gain, saturateToInt16(gain + stride_));
    }

private:
    std::array<int16_t, Lanes> gains_;
    int16_t stride_;
    size_t count_ = 0;
};

/// out[i] = rule(in[i]...). The compiler vectorises this wherever the buffers' overlap allows.
template <typename Out, typename Rule, typename... In>
inline void mapSamples(Out* out, uint32_t n, Rule rule, const In*... in) {
#pragma GCC unroll 4
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<Out>(rule(in[i]...));
}

/// Whether a block holds only +0 and denormals. Negative zero counts as signal.
inline bool isSilent(const float* in, uint32_t n) {
    constexpr int32_t kExponentBits = 0x7F800000;
    constexpr int32_t kNegativeZero = INT32_MIN;
    const auto signalBits = [in](size_t i) {
        const auto bits = std::bit_cast<int32_t>(in[i]);
        return (bits & kExponentBits) | (bits == kNegativeZero ? -1 : 0);
    };
    // Signal usually shows in the first sample; silence has to be read whole, which vectorises.
    if (n != 0 && signalBits(0) != 0)
        return false;
    int32_t signal = 0;
    for (size_t i = 0; i < n; ++i)
        signal |= signalBits(i);
    return signal == 0;
}

/// Below this a decaying value is set to 0: left alone it would turn denormal, and rounding would keep it so.
constexpr float kFadedLevel = 1e-30f;

inline bool hasFaded(float x) { return std::abs(x) < kFadedLevel; }

/// Clears a float filter's history once all of it has faded. A signal multiplied by 0 holds negative zeros,
/// so `isSilent` does not bring the filter to rest.
template <typename State>
void restIfFaded(State& state) {
    using Fields = std::array<float, sizeof(State) / sizeof(float)>;
    State atRest = state;
    atRest.clearHistory();
    if (std::ranges::equal(std::bit_cast<Fields>(state), std::bit_cast<Fields>(atRest),
                           [](float now, float rest) { return hasFaded(now - rest); }))
        state = atRest;
}

/// Adds a tiny offset with the given signs to every group of 8 samples that `n` reaches into.
inline void addDenormalGuard(float* out, const float* in, uint32_t n, const std::array<float, 8>& signs) {
    constexpr float kOffset = 1e-8f;
    for (size_t first = 0; first < n; first += signs.size()) {
        std::array<float, 8> group;
        for (size_t i = 0; i < group.size(); ++i)
            group[i] = in[first + i] + signs[i] * kOffset;
        std::ranges::copy(group, out + first);
    }
}

}  // namespace qvapo::hsp
