// CHspSystem: gains, mixing and the limiter.

#include <cmath>
#include <functional>

#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {

using namespace hsp;

namespace {

/// out[i] = rule(gain, in[i]...) along a ramp. The running sum makes each sample wait for the last, so
/// a ramp that does not move takes the vectorised path.
template <typename Rule, typename... In>
void mapRamped(float* out, uint32_t n, float gain, float step, Rule rule, const In*... in) {
    if (gain + step == gain) {
        mapSamples(
            out, n, [=](In... x) { return rule(gain, x...); }, in...);
        return;
    }
#pragma GCC unroll 4
    for (size_t i = 0; i < n; ++i, gain += step)
        out[i] = rule(gain, in[i]...);
}

constexpr auto addScaled = [](float gain, float sum, auto x) { return sum + gain * static_cast<float>(x); };

template <typename Sample>
void mixScaled(float* out, const Sample* in, uint32_t n, float gain) {
    mapSamples(
        out, n, [gain](float sum, Sample x) { return addScaled(gain, sum, x); }, out, in);
}

int32_t scaleQ15(int16_t x, int32_t gain) { return wrappingMultiply(x, gain) >> 15; }

}  // namespace

void CHspSystem::Scale(float* out, const float* in, uint32_t n, float gain) const {
    mapSamples(
        out, n, [gain](float x) { return x * gain; }, in);
}

void CHspSystem::ScaleInPlace(float* buf, uint32_t n, float gain) const { Scale(buf, buf, n, gain); }

void CHspSystem::ScaleInt16InPlace(int16_t* buf, uint32_t n, uint16_t gain) const {
    mapSamples(
        buf, n, [gain](int16_t x) { return scaleQ15(x, gain); }, buf);
}

void CHspSystem::ScaleRamp(float* out, const float* in, uint32_t n, float gain, float step) const {
    mapRamped(out, n, gain, step, std::multiplies{}, in);
}

void CHspSystem::ScaleRampInPlace(float* buf, uint32_t n, float gain, float step) const {
    ScaleRamp(buf, buf, n, gain, step);
}

void CHspSystem::MultiplyInPlace(float* buf, const float* in, uint32_t n) const { Multiply(buf, buf, in, n); }

void CHspSystem::Multiply(float* out, const float* a, const float* b, uint32_t n) const {
    mapSamples(out, n, std::multiplies{}, a, b);
}

void CHspSystem::SwapBuffers(float* a, float* b, uint32_t n) const {
    for (size_t i = 0; i < n; ++i)
        std::swap(a[i], b[i]);
}

void CHspSystem::MixScaled(float* out, const float* in, uint32_t n, float gain) const {
    if (gain != 0)
        mixScaled(out, in, n, gain);
}

void CHspSystem::Mix(float* out, const float* in, uint32_t n) const {
    mapSamples(out, n, std::plus{}, out, in);
}

void CHspSystem::MixInt16ScaledToFloat(float* out, const int16_t* in, uint32_t n, float gain) const {
    if (gain != 0)
        mixScaled(out, in, n, gain * kInt16Step);
}

void CHspSystem::MixInt16ToFloat(float* out, const int16_t* in, uint32_t n) const {
    mixScaled(out, in, n, kInt16Step);
}

void CHspSystem::MixInt16ScaledToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain) const {
    if (gain != 0) {
        mapSamples(
            acc, n, [gain](int32_t sum, int16_t x) { return wrappingAdd(sum, scaleQ15(x, gain)); }, acc, in);
    }
}

void CHspSystem::MixInt16ToInt32(int32_t* acc, const int16_t* in, uint32_t n) const {
    mapSamples(acc, n, wrappingAdd, acc, in);
}

void CHspSystem::MixInt16ScaledSaturate(int16_t* out, const int16_t* in, uint32_t n, uint16_t gain) const {
    if (gain != 0) {
        mapSamples(
            out, n, [gain](int16_t sum, int16_t x) { return saturateToInt16(sum + scaleQ15(x, gain)); }, out,
            in);
    }
}

void CHspSystem::MixScaledRamp(float* out, const float* in, uint32_t n, float gain, float step) const {
    mapRamped(out, n, gain, step, addScaled, out, in);
}

void CHspSystem::MixInt16ScaledRampToFloat(float* out, const int16_t* in, uint32_t n, float gain,
                                           float step) const {
    mapRamped(out, n, gain * kInt16Step, step * kInt16Step, addScaled, out, in);
}

void CHspSystem::MixInt16ScaledRampToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain,
                                           int16_t step) const {
    int32_t current = gain;
    for (size_t i = 0; i < n; ++i, current = wrappingAdd(current, step))
        acc[i] = wrappingAdd(acc[i], scaleQ15(in[i], current));
}

void CHspSystem::MixInt32ToFloat(float* out, const int32_t* acc, uint32_t n) const {
    mixScaled(out, acc, n, kInt16Step);
}

void CHspSystem::AddScaleInPlace(float* buf, const float* in, uint32_t n, float gain) const {
    SumScaled(buf, buf, in, n, gain);
}

void CHspSystem::AddScaleInPlaceMinus3dB(float* buf, const float* in, uint32_t n) const {
    SumScaled(buf, buf, in, n, kHalfPower);
}

void CHspSystem::WeightedSum(float* out, const float* a, const float* b, uint32_t n, float gainA,
                             float gainB) const {
    mapSamples(
        out, n, [=](float x, float y) { return x * gainA + y * gainB; }, a, b);
}

void CHspSystem::SumScaled(float* out, const float* a, const float* b, uint32_t n, float gain) const {
    mapSamples(
        out, n, [gain](float x, float y) { return (x + y) * gain; }, a, b);
}

void CHspSystem::SumMinus3dB(float* out, const float* a, const float* b, uint32_t n) const {
    SumScaled(out, a, b, n, kHalfPower);
}

void CHspSystem::AverageInt16InPlace(int16_t* buf, const int16_t* in, uint32_t n) const {
    AverageInt16(buf, buf, in, n);
}

void CHspSystem::AverageInt16(int16_t* out, const int16_t* a, const int16_t* b, uint32_t n) const {
    mapSamples(
        out, n, [](int16_t x, int16_t y) { return (x + y) / 2; }, a, b);
}

void CHspSystem::ScaleToTwoOutputs(float* first, float* second, const float* in, uint32_t n,
                                   float gain) const {
    for (size_t i = 0; i < n; ++i)
        first[i] = second[i] = gain * in[i];
}

void CHspSystem::PeakLimit(float* buf, uint32_t n, CHspLimiter1State& state) const {
    auto [attack, release, threshold, envelope] = state;
    for (size_t i = 0; i < n; ++i) {
        const float excess = std::abs(buf[i]) - envelope;
        envelope = (excess > 0 ? excess : 0) * attack + envelope * release;
        if (envelope > threshold)
            buf[i] = threshold * buf[i] / envelope;
        else if (envelope < kFadedLevel)
            envelope = 0;
    }
    state.envelope = envelope;
}

}  // namespace qvapo
