// CHspSystem: resampling, half-band interpolation and the converters from 44.1 kHz.

#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Hsp/Interpolation.h"

namespace qvapo {

using namespace hsp;

namespace {

// Resampling by a fixed-point step -------------------------------------------------------------------

/// `rule` gets the input at the position's whole part, and its fraction in units of 1/65536.
template <typename Sample, typename Rule>
void resampleByStep(Sample* out, const Sample* in, uint32_t n, CHspRateState& state, Rule rule) {
    constexpr uint32_t kOne = CHspRateState::kOne;
    auto [step, position] = state;
    state.position += n * step;
    if (step == kOne) {
        std::copy_n(in, n, out);
        return;
    }
    for (size_t i = 0; i < n; ++i, position += step)
        out[i] = static_cast<Sample>(rule(in + position / kOne, static_cast<int32_t>(position % kOne)));
}

constexpr auto linear = [](const auto* x, int32_t fraction) {
    const float weight = fraction * 0x1p-16f;
    return (1 - weight) * static_cast<float>(x[0]) + weight * static_cast<float>(x[1]);
};

constexpr auto cubic = [](const auto* x, int32_t fraction) { return cubicAt(x, fraction * 0x1p-16f); };

// Half-band interpolation ----------------------------------------------------------------------------

template <size_t Sections>
struct HalfbandDesign {
    std::array<float, Sections> branchA, branchB;
};

constexpr HalfbandDesign<7> kHalfband7{
    {0.042301789f, 0.30832452f, 0.60719758f, 0.80629247f, 0.91154712f, 0.96231121f, 0.98749447f},
    {0.15575388f, 0.46644652f, 0.7206701f, 0.86812478f, 0.94158232f, 0.97684157f, 0.99604636f}};
constexpr HalfbandDesign<4> kHalfband4{{0.026821928f, 0.21452753f, 0.48944926f, 0.7737273f},
                                       {0.10246885f, 0.34783635f, 0.63178015f, 0.92083234f}};
constexpr HalfbandDesign<2> kHalfband2{{0.040341221f, 0.38282159f}, {0.16379192f, 0.7387501f}};
constexpr HalfbandDesign<4> kConverterHalfband{{0.03668667f, 0.27724218f, 0.57902265f, 0.83132976f},
                                               {0.1370315f, 0.43101257f, 0.71235514f, 0.94308507f}};

template <size_t Sections>
float runBranch(CHspHalfbandState::Branch& branch, const std::array<float, Sections>& coefs, float x) {
    for (size_t i = 0; i < Sections; ++i) {
        float w = x - branch[i].scaled;
        if (std::abs(w) < std::numeric_limits<float>::min())
            w = 0;
        branch[i].scaled = coefs[i] * w;
        x = branch[i].scaled + std::exchange(branch[i].w1, w);
    }
    return x;
}

/// Consumes `inputs` samples and writes twice as many.
template <size_t Sections>
void upsample(float* out, const float* in, uint32_t inputs, CHspHalfbandState& state,
              const HalfbandDesign<Sections>& design, float gain) {
    state.inputCount = inputs;
    for (size_t i = 0; i < inputs; ++i) {
        const float x = in[i];
        out[2 * i] = runBranch(state.branchA, design.branchA, x) * gain;
        out[2 * i + 1] = runBranch(state.branchB, design.branchB, x) * gain;
    }
}

template <size_t Sections>
void interpolateHalfband(float* out, const float* in, uint32_t n, CHspHalfbandState& state,
                         const HalfbandDesign<Sections>& design) {
    constexpr float kMinusHalfDb = 0.94406086f;  // room for peaks between the input samples
    if (n != 0)
        upsample(out, in, CHspRatioState::IntegerPosition((n - 1) * 0.5f) + 1, state, design, kMinusHalfDb);
}

// The converters: upsample to 88.2 kHz, then step through that signal by 147 / phases ----------------

constexpr uint32_t kPhaseStep = 147;

/// The whole part of a position that lies on the grid of phases but for rounding errors. The window must
/// move on exactly when the phase wraps, or the output clicks.
int32_t windowIndex(double position) { return static_cast<int32_t>(std::floor(position + 1e-6)); }

/// Fills the work buffer, writes n outputs and returns the window index of the last.
template <size_t Phases>
int32_t convert(float* out, const float* in, uint32_t n, float* work, CHspHalfbandState& state,
                const std::array<InterpolationKernel, Phases>& kernels) {
    constexpr double kStep = double{kPhaseStep} / Phases;

    float* fresh = std::ranges::copy(state.history, work).out;
    fresh = std::fill_n(fresh, state.carryCount, state.carrySample);
    const int32_t inputs = windowIndex(((n - 1) * kStep + state.position - state.carryCount) * 0.5) + 1;
    upsample(fresh, in, inputs, state, kConverterHalfband, 1);

    int32_t index = 0;
    for (size_t i = 0; i < n; ++i, state.position += kStep) {
        state.phase = (state.phase + kPhaseStep) % Phases;
        index = windowIndex(state.position);
        if (std::abs(state.position - index) < 1e-8)
            state.position = index;  // keeps rounding errors from adding up
        const InterpolationKernel& kernel = kernels[state.phase];
        out[i] =
            static_cast<float>(std::inner_product(kernel.begin(), kernel.end(), work + (index + 1), 0.0));
    }
    return index;
}

/// Drops the first `samples` of the work buffer: the next eight become the history.
void slideWindow(CHspHalfbandState& state, const float* work, uint32_t samples) {
    std::copy_n(work + samples, state.history.size(), state.history.begin());
    state.position -= samples;
}

}  // namespace

int32_t CHspRatioState::IntegerPosition(float p) {
    return nearestInteger(p >= 0 ? p - 0.5f + kRoundingBias : p + 0.5f - kRoundingBias);
}

float hsp::beginRatioBlock(CHspRatioState& state, uint32_t n) {
    const float start = state.position - CHspRatioState::IntegerPosition(state.position);
    const int32_t pastLast = CHspRatioState::IntegerPosition((n - 1) * state.ratio + start) + 1;
    const float end = n * state.ratio + start;
    state.position = pastLast > CHspRatioState::IntegerPosition(end) ? pastLast : end;
    return start;
}

void CHspSystem::ResampleLinearFloat(float* out, const float* in, uint32_t n, CHspRateState& state) const {
    resampleByStep(out, in, n, state, linear);
}

void CHspSystem::ResampleLinearInt32(int32_t* out, const int32_t* in, uint32_t n,
                                     CHspRateState& state) const {
    resampleByStep(out, in, n, state, [](const int32_t* x, int32_t f) { return roundSample(linear(x, f)); });
}

void CHspSystem::ResampleLinearInt16(int16_t* out, const int16_t* in, uint32_t n,
                                     CHspRateState& state) const {
    resampleByStep(out, in, n, state,
                   [](const int16_t* x, int32_t f) { return ((0x10000 - f) * x[0] + f * x[1]) >> 16; });
}

void CHspSystem::ResampleCubicFloat(float* out, const float* in, uint32_t n, CHspRateState& state) const {
    resampleByStep(out, in, n, state, cubic);
}

void CHspSystem::ResampleCubicInt32(int32_t* out, const int32_t* in, uint32_t n, CHspRateState& state) const {
    resampleByStep(out, in, n, state, [](const int32_t* x, int32_t f) { return roundSample(cubic(x, f)); });
}

void CHspSystem::ResampleCubicInt16(int16_t* out, const int16_t* in, uint32_t n, CHspRateState& state) const {
    resampleByStep(out, in, n, state, [](const int16_t* x, int32_t f) { return roundToInt16(cubic(x, f)); });
}

void CHspSystem::ResampleFloatRatio(float* out, const float* in, uint32_t n, CHspRatioState& state) const {
    if (n == 0)
        return;
    const float ratio = state.ratio;
    if (ratio == 1) {
        std::copy_n(in, n, out);
        state.position += static_cast<float>(n);
        return;
    }
    float position = beginRatioBlock(state, n);
    for (size_t i = 0; i < n; ++i, position += ratio) {
        const int32_t whole = CHspRatioState::IntegerPosition(position);
        out[i] = cubicAt(in + whole + 1, position - whole);
    }
}

void CHspSystem::InterpolateHalfband7(float* out, const float* in, uint32_t n,
                                      CHspHalfbandState& state) const {
    interpolateHalfband(out, in, n, state, kHalfband7);
}

void CHspSystem::InterpolateHalfband4(float* out, const float* in, uint32_t n,
                                      CHspHalfbandState& state) const {
    interpolateHalfband(out, in, n, state, kHalfband4);
}

void CHspSystem::InterpolateHalfband2(float* out, const float* in, uint32_t n,
                                      CHspHalfbandState& state) const {
    interpolateHalfband(out, in, n, state, kHalfband2);
}

void CHspSystem::Resample44k1To48k(float* out, const float* in, uint32_t n, float* work,
                                   CHspHalfbandState& state) const {
    if (n == 0)
        return;
    convert(out, in, n, work, state, kernelsTo48k());
    slideWindow(state, work, 2 * state.inputCount);
}

void CHspSystem::Resample44k1To96k(float* out, const float* in, uint32_t n, float* work,
                                   CHspHalfbandState& state) const {
    if (n == 0)
        return;
    // The step is below one, so the next output may need the last window again. Keep that window, and
    // carry the one upsampled sample that can lie beyond it.
    const uint32_t passed = convert(out, in, n, work, state, kernelsTo96k()) + 1;
    slideWindow(state, work, passed);
    state.carryCount += 2 * state.inputCount - passed;
    if (state.carryCount != 0)
        state.carrySample = work[passed + state.history.size()];
}

}  // namespace qvapo
