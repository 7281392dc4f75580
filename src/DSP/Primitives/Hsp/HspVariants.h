#pragma once

#include "DSP/Primitives/Hsp/HspSystem.h"

// The forms of CHspSystem for particular processors. Like it they hold no data and serve any thread.
//
// They expect buffers on `GetAlignment`, and work in whole groups of 4, 8 or 16 samples: the samples of
// a last partial group are left untouched. Otherwise their results are those of the generic forms,
// unless noted. An in-place or fixed-gain operation calls its general twin, and so follows it.

namespace qvapo {

class CHspSystemMMX : public CHspSystem {
public:
    uint32_t GetAlignment() const override;
    void ConvertInt32ToInt16(int16_t* out, const int32_t* in, uint32_t n) const override;
    void ConvertUInt8ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const override;

    // The gain is signed here, and the product loses its lowest bit.
    void MixInt16ScaledToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain) const override;
    void MixInt16ScaledRampToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain,
                                   int16_t step) const override;

    // Groups of 4, rounding down.
    void SetFirInt16(FirInt16State& state, const int16_t* coefs, int32_t gain, uint32_t delay) const override;
    void FirInt16Mono(int32_t* acc, const int16_t* in, uint32_t n, const FirInt16State& state) const override;
    void FirInt16Stereo(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                        const FirInt16State& state) const override;
    void FirInt16MonoFadeIn(int32_t* acc, const int16_t* in, uint32_t n,
                            const FirInt16State& state) const override;
    void FirInt16StereoFadeIn(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                              const FirInt16State& state) const override;
    void FirInt16MonoFadeOut(int32_t* acc, const int16_t* in, uint32_t n,
                             const FirInt16State& state) const override;
    void FirInt16StereoFadeOut(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                               const FirInt16State& state) const override;
};

class CHspSystemSSE : public CHspSystemMMX {
public:
    uint32_t GetAlignment() const override;
    /// Also sets MXCSR, without denormals-are-zero.
    void PrepareFpu() const override;

    void ConvertInt32ToFloat(float* out, const int32_t* in, uint32_t n) const override;
    void ConvertInt16ToFloat(float* out, const int16_t* in, uint32_t n) const override;
    void ConvertUInt8ToFloat(float* out, const uint8_t* in, uint32_t n) const override;
    void ConvertFloatToInt24(uint8_t* out, const float* in, uint32_t n) const override;
    void ConvertFloatToInt16(int16_t* out, const float* in, uint32_t n) const override;
    void ConvertInt16In32ToFloat(float* out, const int32_t* in, uint32_t n) const override;
    void ConvertInt24In32ToFloat(float* out, const int32_t* in, uint32_t n) const override;
    void CopyWithDenormalGuard(float* out, const float* in, uint32_t n) const override;
    /// Signs - + - - - + + +.
    void AddDenormalGuardInPlaceAlt(float* buf, uint32_t n) const override;

    void Scale(float* out, const float* in, uint32_t n, float gain) const override;
    void Multiply(float* out, const float* a, const float* b, uint32_t n) const override;
    void SwapBuffers(float* a, float* b, uint32_t n) const override;
    void MixScaled(float* out, const float* in, uint32_t n, float gain) const override;
    void Mix(float* out, const float* in, uint32_t n) const override;
    void WeightedSum(float* out, const float* a, const float* b, uint32_t n, float gainA,
                     float gainB) const override;
    /// A gain of 0 writes zeros without reading the inputs.
    void SumScaled(float* out, const float* a, const float* b, uint32_t n, float gain) const override;

    // Each of four lanes keeps its own running gain, which rounds differently.
    void ScaleRamp(float* out, const float* in, uint32_t n, float gain, float step) const override;
    void MixScaledRamp(float* out, const float* in, uint32_t n, float gain, float step) const override;

    // A coefficient of 1 leaves the history as it is.
    void ProcessHighpass1(float* out, const float* in, uint32_t n, HspHighpass1State& state) const override;
    void ProcessLowpass1(float* out, const float* in, uint32_t n, HspLowpass1State& state) const override;

    // Four partial sums over whole groups of 4 taps, of which there must be one.
    void FirFilter(float* out, const float* in, const float* coefs, uint32_t taps, uint32_t n) const override;
    void ShufflerFirAccumulate(float* outA, float* outB, const float* inA, const float* inB,
                               const float* coefSum, const float* coefDiff, uint32_t taps,
                               uint32_t n) const override;
    void CrossCoupledRecursiveFir(const float* inA, const float* inB, float* outA, float* outB, float* histA,
                                  float* histB, uint32_t n, const float* coefs, uint32_t order, float* workA,
                                  float* workB) const override;

    // The exponent has the opposite sign: every imaginary part is negated.
    void RealFftForward1024(float* buf, float* scratch) const override;
    void RealFftInverse1024(float* buf, float* scratch) const override;
    void RealFftForward2048(float* buf, float* scratch) const override;
    void RealFftInverse2048(float* buf, float* scratch) const override;

    // Roots and quotients in single precision.
    void ComputeCoherence(float* power1, float* power2, float* crossRe, float* crossIm, float* similarity,
                          const float* spec1, const float* spec2, float floor, uint32_t size) const override;
    void ComputeSmoothedDecorrelation(float* out, float* meanPower1, float* meanPower2, float* meanCrossRe,
                                      float* meanCrossIm, const float* power1, const float* power2,
                                      const float* crossRe, const float* crossIm, float memory, float floor,
                                      uint32_t size) const override;
};

class CHspSystemSSE2 : public CHspSystemSSE {
public:
    /// The whole processing mode, denormals-are-zero included where the processor has it.
    void PrepareFpu() const override;

    // Groups of 16.
    void ConvertInt32ToFloat(float* out, const int32_t* in, uint32_t n) const override;
    void ConvertInt16ToFloat(float* out, const int16_t* in, uint32_t n) const override;
    void ConvertUInt8ToFloat(float* out, const uint8_t* in, uint32_t n) const override;
    void ConvertFloatToInt16(int16_t* out, const float* in, uint32_t n) const override;
    void ConvertInt32ToInt16(int16_t* out, const int32_t* in, uint32_t n) const override;
    void ConvertUInt8ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const override;
    void ConvertInt16In32ToFloat(float* out, const int32_t* in, uint32_t n) const override;
    void ConvertInt24In32ToFloat(float* out, const int32_t* in, uint32_t n) const override;

    void ResampleCubicFloat(float* out, const float* in, uint32_t n, CHspRateState& state) const override;
    /// Writes whole groups of 4, but moves the position past all n outputs.
    void ResampleFloatRatio(float* out, const float* in, uint32_t n, CHspRatioState& state) const override;

    void MixInt16ScaledRampToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain,
                                   int16_t step) const override;
    void MixInt32ToFloat(float* out, const int32_t* acc, uint32_t n) const override;

    // Groups of 8, rounding down.
    void SetFirInt16(FirInt16State& state, const int16_t* coefs, int32_t gain, uint32_t delay) const override;
    void FirInt16Mono(int32_t* acc, const int16_t* in, uint32_t n, const FirInt16State& state) const override;
    void FirInt16Stereo(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                        const FirInt16State& state) const override;
    void FirInt16MonoFadeIn(int32_t* acc, const int16_t* in, uint32_t n,
                            const FirInt16State& state) const override;
    void FirInt16StereoFadeIn(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                              const FirInt16State& state) const override;
    void FirInt16MonoFadeOut(int32_t* acc, const int16_t* in, uint32_t n,
                             const FirInt16State& state) const override;
    void FirInt16StereoFadeOut(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                               const FirInt16State& state) const override;
};

/// Points `g_pHspSystem` at the best variant that the flags of `g_cpuInfo` allow. No other thread may be
/// using the pointer meanwhile.
///
/// The module leaves `g_cpuInfo` empty and so runs on the generic forms: the variants drop partial groups
/// and differ in the sign of their spectra, neither of which the effects allow for.
void SelectHspSystemVariant();

/// An object with the generic forms, whose construction repeats the selection.
class CPelsaHSP : public CHspSystem {
public:
    CPelsaHSP() { SelectHspSystemVariant(); }
};

}  // namespace qvapo
