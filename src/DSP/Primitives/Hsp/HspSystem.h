#pragma once

#include <cstdint>

#include "DSP/Primitives/Hsp/FilterStates.h"

namespace qvapo {

struct CHspHalfbandState;  // RateStates.h
struct CHspRateState;
struct CHspRatioState;
struct FirInt16State;  // FirInt16.h

/// The block arithmetic of the effects, reached through `g_pHspSystem`. This class holds the generic
/// forms, which take any alignment; HspVariants.h has those for particular processors.
///
/// The object has no data, so any thread may call it at any time. Nothing allocates, checks or fails.
/// Arguments run outputs, inputs, count, then gains or the caller's state. `n` counts samples per
/// channel, and with 0 no sample is touched. In element-wise operations on samples of one width the
/// output may be an input. Float samples have full scale 1; 16-bit gains are Q15 (32768 is 1).
class CHspSystem {
public:
    // Set-up ----------------------------------------------------------------------------------------

    /// The alignment in bytes that this variant expects of buffers.
    virtual uint32_t GetAlignment() const;
    /// The number of samples of which this variant expects counts to be a multiple.
    virtual uint32_t GetBlockGranularity() const;
    /// Leaves the calling thread in the processing mode of FpuMode.h, as far as this variant's processors
    /// have it: here the x87 control word alone. Processing calls take that mode through ScopedFpuMode.
    virtual void PrepareFpu() const;

    // Sample formats --------------------------------------------------------------------------------
    // Int24 is three packed bytes, low byte first; UInt8 has its zero at 128. Float to integer rounds
    // to nearest even and saturates; integer to narrower integer drops the low bits.

    virtual void CopyInt32(int32_t* out, const int32_t* in, uint32_t n) const;
    virtual void ConvertInt32ToFloat(float* out, const int32_t* in, uint32_t n) const;
    virtual void ConvertInt24ToFloat(float* out, const uint8_t* in, uint32_t n) const;
    virtual void ConvertInt16ToFloat(float* out, const int16_t* in, uint32_t n) const;
    virtual void ConvertUInt8ToFloat(float* out, const uint8_t* in, uint32_t n) const;
    virtual void ConvertFloatToInt32(int32_t* out, const float* in, uint32_t n) const;
    virtual void ConvertInt24ToInt32(int32_t* out, const uint8_t* in, uint32_t n) const;
    virtual void ConvertFloatToInt24(uint8_t* out, const float* in, uint32_t n) const;
    virtual void ConvertFloatToInt16(int16_t* out, const float* in, uint32_t n) const;
    virtual void ConvertInt32ToInt16(int16_t* out, const int32_t* in, uint32_t n) const;
    virtual void ConvertInt24ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const;
    virtual void CopyInt16(int16_t* out, const int16_t* in, uint32_t n) const;
    virtual void ConvertUInt8ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const;
    virtual void ConvertFloatToUInt8(uint8_t* out, const float* in, uint32_t n) const;
    virtual void ConvertInt16In32ToFloat(float* out, const int32_t* in, uint32_t n) const;
    virtual void ConvertInt24In32ToFloat(float* out, const int32_t* in, uint32_t n) const;

    // Copies by sample width ------------------------------------------------------------------------

    virtual void CopySamples32(void* out, const void* in, uint32_t n) const;
    virtual void CopySamplesFloat(float* out, const float* in, uint32_t n) const;
    virtual void CopySamples24(void* out, const void* in, uint32_t n) const;
    virtual void CopySamples16(void* out, const void* in, uint32_t n) const;
    virtual void CopySamples8(void* out, const void* in, uint32_t n) const;

    // Denormal guards -------------------------------------------------------------------------------
    // They add 1e-8 with signs that cancel over 8 samples, and round n UP to a multiple of 8.

    /// Signs + + + + - - - -.
    virtual void CopyWithDenormalGuard(float* out, const float* in, uint32_t n) const;
    virtual void AddDenormalGuardInPlace(float* buf, uint32_t n) const;
    /// Signs - - + - + + + -.
    virtual void AddDenormalGuardInPlaceAlt(float* buf, uint32_t n) const;

    // Channel moves ---------------------------------------------------------------------------------

    /// out[i * stride] = in[i]
    virtual void InterleaveChannel32(int32_t* out, const int32_t* in, uint32_t n, uint32_t stride) const;
    virtual void InterleaveChannelFloat(float* out, const float* in, uint32_t n, uint32_t stride) const;
    virtual void InterleaveChannel24(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const;
    virtual void InterleaveChannel16(int16_t* out, const int16_t* in, uint32_t n, uint32_t stride) const;
    virtual void InterleaveChannel8(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const;

    /// out[c][i] = in[i * channels + c]
    virtual void DeinterleaveChannels32(int32_t* const* out, const int32_t* in, uint32_t n,
                                        uint32_t channels) const;
    virtual void DeinterleaveChannelsFloat(float* const* out, const float* in, uint32_t n,
                                           uint32_t channels) const;
    virtual void DeinterleaveChannels24(uint8_t* const* out, const uint8_t* in, uint32_t n,
                                        uint32_t channels) const;
    virtual void DeinterleaveChannels16(int16_t* const* out, const int16_t* in, uint32_t n,
                                        uint32_t channels) const;
    virtual void DeinterleaveChannels8(uint8_t* const* out, const uint8_t* in, uint32_t n,
                                       uint32_t channels) const;

    /// out[i] = in[i * stride]
    virtual void ExtractChannel32(int32_t* out, const int32_t* in, uint32_t n, uint32_t stride) const;
    virtual void ExtractChannelFloat(float* out, const float* in, uint32_t n, uint32_t stride) const;
    virtual void ExtractChannel24(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const;
    virtual void ExtractChannel16(int16_t* out, const int16_t* in, uint32_t n, uint32_t stride) const;
    virtual void ExtractChannel8(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const;

    // Gains -----------------------------------------------------------------------------------------
    // A ramp applies `gain` to the first sample and adds `step` after each one.

    virtual void Scale(float* out, const float* in, uint32_t n, float gain) const;
    virtual void ScaleInPlace(float* buf, uint32_t n, float gain) const;
    /// Wraps where a gain above 1 overflows the sample.
    virtual void ScaleInt16InPlace(int16_t* buf, uint32_t n, uint16_t gain) const;
    virtual void ScaleRamp(float* out, const float* in, uint32_t n, float gain, float step) const;
    virtual void ScaleRampInPlace(float* buf, uint32_t n, float gain, float step) const;
    virtual void MultiplyInPlace(float* buf, const float* in, uint32_t n) const;
    virtual void Multiply(float* out, const float* a, const float* b, uint32_t n) const;

    // Rate changes ----------------------------------------------------------------------------------
    // n counts output samples. RateStates.h tells how much input each form reads.

    virtual void ResampleLinearFloat(float* out, const float* in, uint32_t n, CHspRateState& state) const;
    virtual void ResampleLinearInt32(int32_t* out, const int32_t* in, uint32_t n, CHspRateState& state) const;
    virtual void ResampleLinearInt16(int16_t* out, const int16_t* in, uint32_t n, CHspRateState& state) const;
    virtual void ResampleCubicFloat(float* out, const float* in, uint32_t n, CHspRateState& state) const;
    virtual void ResampleCubicInt32(int32_t* out, const int32_t* in, uint32_t n, CHspRateState& state) const;
    virtual void ResampleCubicInt16(int16_t* out, const int16_t* in, uint32_t n, CHspRateState& state) const;
    virtual void ResampleFloatRatio(float* out, const float* in, uint32_t n, CHspRatioState& state) const;

    /// Doubles the rate at -0.5 dB, with 7, 4 or 2 all-pass sections a branch. Outputs come in pairs:
    /// an n of 4k + 1 writes one sample more, and an n of 4k + 3 one fewer.
    virtual void InterpolateHalfband7(float* out, const float* in, uint32_t n,
                                      CHspHalfbandState& state) const;
    virtual void InterpolateHalfband4(float* out, const float* in, uint32_t n,
                                      CHspHalfbandState& state) const;
    virtual void InterpolateHalfband2(float* out, const float* in, uint32_t n,
                                      CHspHalfbandState& state) const;

    /// `work` holds 9 floats and two more for each input sample consumed.
    virtual void Resample44k1To48k(float* out, const float* in, uint32_t n, float* work,
                                   CHspHalfbandState& state) const;
    virtual void Resample44k1To96k(float* out, const float* in, uint32_t n, float* work,
                                   CHspHalfbandState& state) const;

    // Mixing ----------------------------------------------------------------------------------------
    // Mix... adds to its output; at a fixed gain of 0 it reads nothing. An accumulator `acc` holds
    // sums of 16-bit samples and wraps.

    virtual void SwapBuffers(float* a, float* b, uint32_t n) const;
    virtual void MixScaled(float* out, const float* in, uint32_t n, float gain) const;
    virtual void Mix(float* out, const float* in, uint32_t n) const;
    virtual void MixInt16ScaledToFloat(float* out, const int16_t* in, uint32_t n, float gain) const;
    virtual void MixInt16ToFloat(float* out, const int16_t* in, uint32_t n) const;
    virtual void MixInt16ScaledToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain) const;
    virtual void MixInt16ToInt32(int32_t* acc, const int16_t* in, uint32_t n) const;
    virtual void MixInt16ScaledSaturate(int16_t* out, const int16_t* in, uint32_t n, uint16_t gain) const;
    virtual void MixScaledRamp(float* out, const float* in, uint32_t n, float gain, float step) const;
    virtual void MixInt16ScaledRampToFloat(float* out, const int16_t* in, uint32_t n, float gain,
                                           float step) const;
    virtual void MixInt16ScaledRampToInt32(int32_t* acc, const int16_t* in, uint32_t n, uint16_t gain,
                                           int16_t step) const;
    virtual void MixInt32ToFloat(float* out, const int32_t* acc, uint32_t n) const;
    /// buf = (buf + in) * gain
    virtual void AddScaleInPlace(float* buf, const float* in, uint32_t n, float gain) const;
    virtual void AddScaleInPlaceMinus3dB(float* buf, const float* in, uint32_t n) const;
    /// out = a * gainA + b * gainB
    virtual void WeightedSum(float* out, const float* a, const float* b, uint32_t n, float gainA,
                             float gainB) const;
    /// out = (a + b) * gain
    virtual void SumScaled(float* out, const float* a, const float* b, uint32_t n, float gain) const;
    virtual void SumMinus3dB(float* out, const float* a, const float* b, uint32_t n) const;
    virtual void AverageInt16InPlace(int16_t* buf, const int16_t* in, uint32_t n) const;
    virtual void AverageInt16(int16_t* out, const int16_t* a, const int16_t* b, uint32_t n) const;
    /// first = second = in * gain
    virtual void ScaleToTwoOutputs(float* first, float* second, const float* in, uint32_t n,
                                   float gain) const;

    // Recursive filters -----------------------------------------------------------------------------
    // They round n UP to a multiple of 4. A float block that holds only +0 and denormals (or nothing)
    // is not filtered: it clears the history and gives zeros. A one-pole coefficient of exactly 1
    // passes the block and 0 mutes it. A glide reaches its target within the block; a target of 0
    // fades out.

    virtual void ProcessBassBoost(float* buf, uint32_t n, CHspBassBoostState& state) const;
    virtual void ProcessIIR4InPlace(float* buf, uint32_t n, CHspIIR4State& state) const;
    virtual void ProcessIIR3(float* out, const float* in, uint32_t n, CHspIIR3State& state) const;
    virtual void ProcessIIR2(float* out, const float* in, uint32_t n, CHspIIR2State& state) const;
    virtual void ProcessIIR2InPlace(float* buf, uint32_t n, CHspIIR2State& state) const;
    virtual void ProcessIIR1(float* out, const float* in, uint32_t n, CHspIIR1State& state) const;
    virtual void ProcessIIR1InPlace(float* buf, uint32_t n, CHspIIR1State& state) const;
    virtual void ProcessHighpass1Glide(float* out, const float* in, uint32_t n,
                                       HspHighpass1GlideState& state) const;
    virtual void ProcessHighpass1GlideInPlace(float* buf, uint32_t n, HspHighpass1GlideState& state) const;
    virtual void ProcessHighpass1(float* out, const float* in, uint32_t n, HspHighpass1State& state) const;
    virtual void ProcessHighpass1InPlace(float* buf, uint32_t n, HspHighpass1State& state) const;
    virtual void ProcessLowpass2Glide(float* out, const float* in, uint32_t n,
                                      HspLowpass2GlideState& state) const;
    virtual void ProcessLowpass2GlideInPlace(float* buf, uint32_t n, HspLowpass2GlideState& state) const;
    virtual void ProcessLowpass2GlideInt16(int16_t* out, const int16_t* in, uint32_t n,
                                           HspLowpass2GlideStateInt16& state) const;
    virtual void ProcessLowpass2GlideInt16InPlace(int16_t* buf, uint32_t n,
                                                  HspLowpass2GlideStateInt16& state) const;
    virtual void ProcessLowpass2(float* out, const float* in, uint32_t n, HspLowpass2State& state) const;
    virtual void ProcessLowpass2InPlace(float* buf, uint32_t n, HspLowpass2State& state) const;
    virtual void ProcessLowpass2Int16(int16_t* out, const int16_t* in, uint32_t n,
                                      HspLowpass2StateInt16& state) const;
    virtual void ProcessLowpass2Int16InPlace(int16_t* buf, uint32_t n, HspLowpass2StateInt16& state) const;
    virtual void ProcessLowpass1Glide(float* out, const float* in, uint32_t n,
                                      HspLowpass1GlideState& state) const;
    virtual void ProcessLowpass1GlideInPlace(float* buf, uint32_t n, HspLowpass1GlideState& state) const;
    virtual void ProcessLowpass1(float* out, const float* in, uint32_t n, HspLowpass1State& state) const;
    virtual void ProcessLowpass1InPlace(float* buf, uint32_t n, HspLowpass1State& state) const;
    virtual void ProcessLowpass1Int16(int16_t* out, const int16_t* in, uint32_t n,
                                      HspLowpass1StateInt16& state) const;
    virtual void ProcessLowpass1Int16InPlace(int16_t* buf, uint32_t n, HspLowpass1StateInt16& state) const;
    virtual void ProcessAllpass1(float* out, const float* in, uint32_t n, CHspAPFStateF& state) const;
    virtual void ProcessAllpass1InPlace(float* buf, uint32_t n, CHspAPFStateF& state) const;

    // FIR filters -----------------------------------------------------------------------------------

    /// out[i] = sum of coefs[j] * in[i + 1 + j]: `in` points one sample BEFORE the first window (that
    /// sample is not read), and coefs[0] meets the oldest sample.
    virtual void FirFilter(float* out, const float* in, const float* coefs, uint32_t taps, uint32_t n) const;
    /// Filters inA + inB to S and inA - inB to D, then adds S + D to outA and S - D to outB. Here the
    /// window of output i starts at in[i].
    virtual void ShufflerFirAccumulate(float* outA, float* outB, const float* inA, const float* inB,
                                       const float* coefSum, const float* coefDiff, uint32_t taps,
                                       uint32_t n) const;

    /// The 25-tap fixed-point filter of FirInt16.h. A state serves only the variant that prepared it.
    virtual void SetFirInt16(FirInt16State& state, const int16_t* coefs, int32_t gain, uint32_t delay) const;
    virtual void FirInt16Mono(int32_t* acc, const int16_t* in, uint32_t n, const FirInt16State& state) const;
    virtual void FirInt16Stereo(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                const FirInt16State& state) const;
    virtual void FirInt16MonoFadeIn(int32_t* acc, const int16_t* in, uint32_t n,
                                    const FirInt16State& state) const;
    virtual void FirInt16StereoFadeIn(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                      const FirInt16State& state) const;
    virtual void FirInt16MonoFadeOut(int32_t* acc, const int16_t* in, uint32_t n,
                                     const FirInt16State& state) const;
    virtual void FirInt16StereoFadeOut(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                       const FirInt16State& state) const;

    // Coupled channel pairs -------------------------------------------------------------------------

    /// Each output is its input plus the other output through a FIR filter (`CrossCoupledFirStep`).
    /// Here the inputs come first. The histories hold `order` floats, the work lines order + n.
    virtual void CrossCoupledRecursiveFir(const float* inA, const float* inB, float* outA, float* outB,
                                          float* histA, float* histB, uint32_t n, const float* coefs,
                                          uint32_t order, float* workA, float* workB) const;
    /// Filters each channel in place, then adds a filtered, delayed copy of it to the other. The
    /// scratch buffers hold n floats; n is a multiple of 4.
    virtual void CrossfeedStereo(float* left, float* right, float* tmpLeft, float* tmpRight, uint32_t n,
                                 HspCrossfeedState& state) const;
    /// Adds to each channel the output of the other, delayed and smoothed, in Q12 arithmetic.
    virtual void ProcessFixedPointRecursive(int32_t* bufA, int32_t* bufB, uint32_t n,
                                            const HspFixedRecursiveCoefs& coefs,
                                            HspFixedRecursiveState& state) const;

    // Half-band split and combine -------------------------------------------------------------------
    // A split turns n samples into n/2 a band; the others turn n a band into 2n. The 2x2 forms use the
    // first two sections of each path.

    virtual void BandSplit4x4(float* low, float* high, const float* in, uint32_t n,
                              CHspBandSplitState<float, 4, 4>& state) const;
    virtual void BandCombine4x4(float* out, const float* low, const float* high, uint32_t n,
                                CHspBandCombState<float, 4, 4>& state) const;
    virtual void BandInterpolate4x4(float* out, const float* in, uint32_t n,
                                    CHspBandCombState<float, 4, 4>& state) const;
    virtual void BandSplit2x2(float* low, float* high, const float* in, uint32_t n,
                              CHspBandSplitState<float, 4, 4>& state) const;
    virtual void BandCombine2x2(float* out, const float* low, const float* high, uint32_t n,
                                CHspBandCombState<float, 4, 4>& state) const;
    virtual void BandInterpolate2x2(float* out, const float* in, uint32_t n,
                                    CHspBandCombState<float, 4, 4>& state) const;

    // Spectra ---------------------------------------------------------------------------------------
    // A packed spectrum of N points holds Re X[k] at [k] for k = 0 .. N/2 and Im X[k] at [N - k].
    // A complex buffer holds (re, im) pairs.

    /// In place between N samples and their packed spectrum; the inverse includes the factor 1/N.
    /// Provide 2N floats for both `buf` and `scratch`.
    virtual void RealFftForward1024(float* buf, float* scratch) const;
    virtual void RealFftInverse1024(float* buf, float* scratch) const;
    virtual void RealFftForward2048(float* buf, float* scratch) const;
    virtual void RealFftInverse2048(float* buf, float* scratch) const;

    virtual void RealToComplexInPlace(float* buf, uint32_t n) const;
    virtual void ComplexToReal(float* out, const float* in, uint32_t n) const;
    virtual void ComplexToRealInPlace(float* buf, uint32_t n) const;
    /// Between the packed layout and the `size` complex bins of a conjugate-symmetric spectrum.
    virtual void PackHalfSpectrum(float* out, const float* in, uint32_t size) const;
    virtual void UnpackHalfSpectrum(float* out, const float* in, uint32_t size) const;

    /// For bins 0 .. size/2 - 1 of two packed spectra: their powers, their product (not conjugated)
    /// and 2 |product| / (power1 + power2), which is 1 where that sum is below `floor`. Bin 0 counts
    /// as silent.
    virtual void ComputeCoherence(float* power1, float* power2, float* crossRe, float* crossIm,
                                  float* similarity, const float* spec1, const float* spec2, float floor,
                                  uint32_t size) const;
    /// Scales the bins from `split` up by gain * (weight * mask[k] + 1 - weight), those below by
    /// `lowGain` and the Nyquist bin by `nyquistGain`. DC passes.
    virtual void ApplySpectralMask(float* out, const float* in, const float* mask, uint32_t split,
                                   float weight, float nyquistGain, float gain, float lowGain,
                                   uint32_t size) const;
    /// Averages the results of `ComputeCoherence` over time, `memory` being the weight of the old
    /// value, and gives 1 - |mean cross| / sqrt(mean1 * mean2), or 0 where a mean power is below `floor`.
    virtual void ComputeSmoothedDecorrelation(float* out, float* meanPower1, float* meanPower2,
                                              float* meanCrossRe, float* meanCrossIm, const float* power1,
                                              const float* power2, const float* crossRe, const float* crossIm,
                                              float memory, float floor, uint32_t size) const;

    // Limiter ---------------------------------------------------------------------------------------

    /// Scales by threshold / envelope while the envelope is above the threshold. Not a brick wall: the
    /// envelope lags behind the peaks and settles below them.
    virtual void PeakLimit(float* buf, uint32_t n, CHspLimiter1State& state) const;
};

/// The variant in service: the generic one from load on, until `SelectHspSystemVariant` finds another.
extern const CHspSystem* g_pHspSystem;

/// For i = 0 .. n - 1: a[order + i] = sum of coefs[k] * b[i + 1 + k] + inA[i], and the same with a and
/// b exchanged. Both lines hold `order` samples of history in front of the n new ones. The last
/// coefficient meets whatever stood in the place of the sample being computed.
void CrossCoupledFirStep(float* a, float* b, const float* inA, const float* inB, uint32_t n,
                         const float* coefs, uint32_t order);

}  // namespace qvapo
