// The processor variants of CHspSystem. The generic loops already compile to SSE2, so a variant that
// only differs in its group size hands them whole groups. The fixed-point FIR forms are in FirInt16.cpp
// and the spectral ones in Spectra.cpp.

#include "DSP/Primitives/Hsp/HspVariants.h"

#include <immintrin.h>

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/FpuMode.h"
#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/CoupledLine.h"
#include "DSP/Primitives/Hsp/CpuInfo.h"
#include "DSP/Primitives/Hsp/Interpolation.h"

namespace qvapo {

using namespace hsp;

namespace {

/// Adds the doubled upper half of each product of a sample and a signed gain.
template <int32_t Lanes>
void mixUpperHalves(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain, int16_t step) {
    LaneRamp<Lanes> ramp(gain, step);
    // A last partial group is skipped, so n = 20 updates 16 entries. The shift comes before the
    // doubling, which makes each addition even: 3 times a gain of 16384 is 49152, whose upper half
    // is 0, where a shift by 15 would give 1.
    for (size_t i = 0; i < roundDown(n, 8); ++i)
        acc[i] = wrappingAdd(acc[i], 2 * ((in[i] * ramp.next()) >> 16));
}

/// Calls body(i, values) for i = 0, 4, 8 ... below n, with a ramp's values at i to i + 3.
template <typename Body>
void forEachRampVector(uint32_t n, float start, float step, Body body) {
    // With start 1 and step 0.5 the lanes begin at 1, 1.5, 2 and 2.5, and each then advances by 2
    // per vector.
    Float4 values = start + Float4{0, 1, 2, 3} * step;
    // The body handles four samples even when fewer remain, so n must be a multiple of 4; the
    // callers round it down first.
    for (size_t i = 0; i < n; i += 4, values += 4 * step)
        body(i, values);
}

/// The sum of coefs[j] * input(j) in four lanes; `input` gives four samples from j on.
template <typename Input>
float laneSum(const float* coefs, size_t taps, Input input) {
    // The first group is loaded before any test of `taps`, so fewer than 4 taps would read past
    // the coefficients.
    Float4 lanes = load4(coefs) * input(0);
    // Leftover taps are ignored: with 10 taps, coefficients 8 and 9 have no effect.
    for (size_t j = 4; j + 4 <= taps; j += 4)
        lanes += load4(coefs + j) * input(j);
    // Float addition depends on its order, so pairing the lanes differently could change the last
    // bits of the result.
    return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
}

// Coefficients and samples run in the same direction, without reversal. The callers slide `window`
// by one sample per output, so load4 must accept addresses off a 16-byte boundary.
float laneDotProduct(const float* coefs, size_t taps, const float* window) {
    return laneSum(coefs, taps, [window](size_t j) { return load4(window + j); });
}

// Both lines hold `order` earlier samples followed by room for n new ones, so each needs order + n
// entries. Every new sample of one line is its input plus the filtered past of the other.
void crossCoupledLaneStep(float* a, float* b, const float* inA, const float* inB, uint32_t n,
                          const float* coefs, uint32_t order) {
    // Outputs are made one at a time because each enters the windows of the next ones; computing
    // four at once would miss that feedback.
    for (size_t i = 0; i < n; ++i) {
        // Taken before a[order + i] is written, because this window ends on that very entry. With
        // order 4 and i = 0 it covers a[1] to a[4], and a[4] is the entry stored next.
        const float fromA = laneDotProduct(coefs, order, a + i + 1);
        a[order + i] = laneDotProduct(coefs, order, b + i + 1) + inA[i];
        b[order + i] = fromA + inB[i];
    }
}

}  // namespace

// The flags of `g_cpuInfo` must be filled in before this call; with none set the generic object is
// chosen.
void SelectHspSystemVariant() {
    // Static storage keeps the objects alive after the return, as the global pointer goes on
    // referring to one of them.
    static constexpr CHspSystemSSE2 kSse2;
    static constexpr CHspSystemSSE kSse;
    static constexpr CHspSystemMMX kMmx;
    static constexpr CHspSystem kGeneric;
    // Tested from the most capable down, since a processor with SSE2 normally reports the older
    // sets too and would otherwise stop at a lesser variant.
    g_pHspSystem = g_cpuInfo.hasSse2  ? &kSse2
                   : g_cpuInfo.hasSse ? &kSse
                   : g_cpuInfo.hasMmx ? &kMmx
                                      : &kGeneric;
}

// MMX -------------------------------------------------------------------------------------------------

uint32_t CHspSystemMMX::GetAlignment() const { return 8; }

// The class name in the call bypasses virtual dispatch; without it the function would call itself
// forever. The same holds for the other forwarding methods below.
void CHspSystemMMX::ConvertInt32ToInt16(int16_t* out, const int32_t* in, uint32_t n) const {
    CHspSystem::ConvertInt32ToInt16(out, in, roundDown(n, 8));
}

void CHspSystemMMX::ConvertUInt8ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const {
    CHspSystem::ConvertUInt8ToInt16(out, in, roundDown(n, 8));
}

void CHspSystemMMX::MixInt16ScaledToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain) const {
    // A zero gain adds nothing, so the accumulator can be left alone. Otherwise a ramp with step 0
    // serves as the fixed gain.
    if (gain != 0)
        mixUpperHalves<1>(acc, in, n, gain, 0);
}

void CHspSystemMMX::MixInt16ScaledRampToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain,
                                              int16_t step) const {
    mixUpperHalves<4>(acc, in, n, gain, step);
}

// SSE -------------------------------------------------------------------------------------------------

uint32_t CHspSystemSSE::GetAlignment() const { return 16; }

// Processors with SSE alone may lack denormals-are-zero.
void CHspSystemSSE::PrepareFpu() const {
    CHspSystem::PrepareFpu();
    // This replaces the whole register, so it has to follow the generic setup or its SSE settings
    // could be overwritten. MXCSR belongs to the calling thread, so other threads are unaffected.
    _mm_setcsr(fpu::kMaskedNearestFlushToZero);
}

void CHspSystemSSE::ConvertInt32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    CHspSystem::ConvertInt32ToFloat(out, in, roundDown(n, 8));
}

void CHspSystemSSE::ConvertInt16ToFloat(float* out, const int16_t* in, uint32_t n) const {
    CHspSystem::ConvertInt16ToFloat(out, in, roundDown(n, 8));
}

void CHspSystemSSE::ConvertUInt8ToFloat(float* out, const uint8_t* in, uint32_t n) const {
    CHspSystem::ConvertUInt8ToFloat(out, in, roundDown(n, 8));
}

// The group is 4 here, not 8 as in the other conversions of this class: n = 15 converts 12
// samples.
void CHspSystemSSE::ConvertFloatToInt24(uint8_t* out, const float* in, uint32_t n) const {
    CHspSystem::ConvertFloatToInt24(out, in, roundDown(n, 4));
}

void CHspSystemSSE::ConvertFloatToInt16(int16_t* out, const float* in, uint32_t n) const {
    CHspSystem::ConvertFloatToInt16(out, in, roundDown(n, 8));
}

void CHspSystemSSE::ConvertInt16In32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    CHspSystem::ConvertInt16In32ToFloat(out, in, roundDown(n, 8));
}

void CHspSystemSSE::ConvertInt24In32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    CHspSystem::ConvertInt24In32ToFloat(out, in, roundDown(n, 8));
}

void CHspSystemSSE::CopyWithDenormalGuard(float* out, const float* in, uint32_t n) const {
    CHspSystem::CopyWithDenormalGuard(out, in, roundDown(n, 8));
}

void CHspSystemSSE::AddDenormalGuardInPlaceAlt(float* buf, uint32_t n) const {
    // The eight signs span exactly one group and cancel over it, four being positive and four
    // negative.
    addDenormalGuard(buf, buf, roundDown(n, 8), {-1, +1, -1, -1, -1, +1, +1, +1});
}

void CHspSystemSSE::Scale(float* out, const float* in, uint32_t n, float gain) const {
    CHspSystem::Scale(out, in, roundDown(n, 8), gain);
}

void CHspSystemSSE::Multiply(float* out, const float* a, const float* b, uint32_t n) const {
    CHspSystem::Multiply(out, a, b, roundDown(n, 4));
}

// Samples past the last whole group are not exchanged: with n = 10, each buffer keeps its own
// samples 8 and 9.
void CHspSystemSSE::SwapBuffers(float* a, float* b, uint32_t n) const {
    CHspSystem::SwapBuffers(a, b, roundDown(n, 4));
}

void CHspSystemSSE::MixScaled(float* out, const float* in, uint32_t n, float gain) const {
    CHspSystem::MixScaled(out, in, roundDown(n, 8), gain);
}

void CHspSystemSSE::Mix(float* out, const float* in, uint32_t n) const {
    CHspSystem::Mix(out, in, roundDown(n, 8));
}

void CHspSystemSSE::WeightedSum(float* out, const float* a, const float* b, uint32_t n, float gainA,
                                float gainB) const {
    CHspSystem::WeightedSum(out, a, b, roundDown(n, 8), gainA, gainB);
}

void CHspSystemSSE::SumScaled(float* out, const float* a, const float* b, uint32_t n, float gain) const {
    // The zero case clears all n outputs, the partial group included, while other gains stop at a
    // multiple of 8: n = 10 writes 10 or 8. As the inputs go unread, a NaN in them cannot reach
    // the output.
    if (gain == 0)
        std::fill_n(out, n, 0.0f);
    else
        CHspSystem::SumScaled(out, a, b, roundDown(n, 8), gain);
}

void CHspSystemSSE::ScaleRamp(float* out, const float* in, uint32_t n, float gain, float step) const {
    // The vectors hold 4 samples but the count is cut to a multiple of 8, so n = 12 scales only 8.
    // Sample 0 gets `gain` itself, without a step.
    forEachRampVector(roundDown(n, 8), gain, step,
                      [=](size_t i, Float4 gains) { store4(out + i, load4(in + i) * gains); });
}

void CHspSystemSSE::MixScaledRamp(float* out, const float* in, uint32_t n, float gain, float step) const {
    forEachRampVector(roundDown(n, 8), gain, step, [=](size_t i, Float4 gains) {
        store4(out + i, load4(out + i) + gains * load4(in + i));
    });
}

void CHspSystemSSE::ProcessHighpass1(float* out, const float* in, uint32_t n,
                                     HspHighpass1State& state) const {
    // Only an exact 1 takes the copy. The state is then not advanced, so a later block with
    // another coefficient resumes from the older history. Neither path rounds n here.
    if (state.g == 1)
        CopySamplesFloat(out, in, n);
    else
        CHspSystem::ProcessHighpass1(out, in, n, state);
}

void CHspSystemSSE::ProcessLowpass1(float* out, const float* in, uint32_t n, HspLowpass1State& state) const {
    if (state.k == 1)
        CopySamplesFloat(out, in, n);
    else
        CHspSystem::ProcessLowpass1(out, in, n, state);
}

void CHspSystemSSE::FirFilter(float* out, const float* in, const float* coefs, uint32_t taps,
                              uint32_t n) const {
    // Output i uses in[i + 1] to in[i + taps], so `in` must hold n + taps samples for whole groups
    // of taps. Every output is written, as n is not rounded. Filtering in place works, because
    // later windows start beyond the sample just replaced.
    for (size_t i = 0; i < n; ++i)
        out[i] = laneDotProduct(coefs, taps, in + i + 1);
}

// Two filters do the work of four: the direct path is coefSum + coefDiff and the crossed path
// coefSum - coefDiff. For single weights of 0.5 and 0.25, a 1 in A alone adds 0.75 to outA and
// 0.25 to outB.
void CHspSystemSSE::ShufflerFirAccumulate(float* outA, float* outB, const float* inA, const float* inB,
                                          const float* coefSum, const float* coefDiff, uint32_t taps,
                                          uint32_t n) const {
    for (size_t i = 0; i < n; ++i) {
        // These windows start at sample i itself, not one later as in FirFilter.
        const float sum =
            laneSum(coefSum, taps, [=](size_t j) { return load4(inA + i + j) + load4(inB + i + j); });
        const float diff =
            laneSum(coefDiff, taps, [=](size_t j) { return load4(inA + i + j) - load4(inB + i + j); });
        outA[i] += sum + diff;
        outB[i] += sum - diff;
    }
}

void CHspSystemSSE::CrossCoupledRecursiveFir(const float* inA, const float* inB, float* outA, float* outB,
                                             float* histA, float* histB, uint32_t n, const float* coefs,
                                             uint32_t order, float* workA, float* workB) const {
    // The lane step reads its first four coefficients unconditionally, so `order` must be at least
    // 4, and only whole groups of 4 count.
    runCrossCoupled(crossCoupledLaneStep, {inA, outA, histA, workA}, {inB, outB, histB, workB}, n, coefs,
                    order);
}

// SSE2 ------------------------------------------------------------------------------------------------

void CHspSystemSSE2::PrepareFpu() const {
    CHspSystemSSE::PrepareFpu();
    // Overrides the mode that the SSE form has just set, so this must come last.
    _mm_setcsr(fpu::processingMxcsr());
}

// Rounding to 16 makes the inner rounding to 8 a no-op, yet leaves more samples out: n = 24
// converts 16 here and 24 in the SSE form.
void CHspSystemSSE2::ConvertInt32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    CHspSystemSSE::ConvertInt32ToFloat(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ConvertInt16ToFloat(float* out, const int16_t* in, uint32_t n) const {
    CHspSystemSSE::ConvertInt16ToFloat(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ConvertUInt8ToFloat(float* out, const uint8_t* in, uint32_t n) const {
    CHspSystemSSE::ConvertUInt8ToFloat(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ConvertFloatToInt16(int16_t* out, const float* in, uint32_t n) const {
    CHspSystemSSE::ConvertFloatToInt16(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ConvertInt32ToInt16(int16_t* out, const int32_t* in, uint32_t n) const {
    CHspSystemSSE::ConvertInt32ToInt16(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ConvertUInt8ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const {
    CHspSystemSSE::ConvertUInt8ToInt16(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ConvertInt16In32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    CHspSystemSSE::ConvertInt16In32ToFloat(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ConvertInt24In32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    CHspSystemSSE::ConvertInt24In32ToFloat(out, in, roundDown(n, 16));
}

void CHspSystemSSE2::ResampleCubicFloat(float* out, const float* in, uint32_t n, CHspRateState& state) const {
    // Only the unit step handles every sample. Otherwise the generic form is told the rounded
    // count, so for n = 10 the state is advanced with 8 outputs in mind, unlike in
    // ResampleFloatRatio.
    CHspSystem::ResampleCubicFloat(out, in, state.step == CHspRateState::kOne ? n : roundDown(n, 4), state);
}

void CHspSystemSSE2::ResampleFloatRatio(float* out, const float* in, uint32_t n,
                                        CHspRatioState& state) const {
    // An empty block or a ratio of exactly 1 goes to the generic form with n unrounded, so a unit
    // ratio loses no partial group to rounding here.
    if (n == 0 || state.ratio == 1) {
        CHspSystem::ResampleFloatRatio(out, in, n, state);
        return;
    }
    // Receives the full n, not the rounded count, so the next block starts where n outputs would
    // have ended.
    const float start = beginRatioBlock(state, n);
    forEachRampVector(roundDown(n, 4), start, state.ratio, [=](size_t i, Float4 positions) {
        // Each lane can fall on different input samples, so the interpolation is done lane by
        // lane.
        for (size_t lane = 0; lane < 4; ++lane) {
            // The cast truncates, which leaves a fraction from 0 up to 1 for positions that are
            // not negative. Position 2.25 gives whole = 2 and fraction 0.25, placed between in[3]
            // and in[4]; the spline also reads in[2] and in[5].
            const auto whole = static_cast<int32_t>(positions[lane]);
            out[i + lane] = cubicAt(in + whole + 1, positions[lane] - whole);
        }
    });
}

void CHspSystemSSE2::MixInt16ScaledRampToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain,
                                               int16_t step) const {
    // Eight ramp lanes replace the four of the MMX form, but the samples covered are the same,
    // since both stop at a multiple of 8.
    mixUpperHalves<8>(acc, in, n, gain, step);
}

void CHspSystemSSE2::MixInt32ToFloat(float* out, const int32_t* acc, uint32_t n) const {
    // The group stays at 8, unlike the 16 of this class's conversions, so n = 24 is handled in
    // full.
    CHspSystem::MixInt32ToFloat(out, acc, roundDown(n, 8));
}

}  // namespace qvapo
