#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// Coefficients and histories for the filters of CHspSystem. Each state belongs to one caller, which may
// redesign it between blocks: a setter keeps the history unless it mutes the filter.
//
// Feedback coefficients carry the sign with which they are ADDED, w = x + a1 w1 + a2 w2 ..., and the
// output is y = b0 w + b1 w1 + b2 w2 ... Gains are linear. `f` is a frequency divided by the sample
// rate, between 0 and 0.5.

namespace qvapo {

/// A first-order section.
struct CHspIIR1State {
    float a1 = 0;
    float b0 = 0, b1 = 0;
    float w1 = 0;

    void clearHistory() { w1 = 0; }
};

/// A biquad. In the designs that take a gain, 0 mutes and clears it and 1 passes the signal.
struct CHspIIR2State {
    float a1 = 0, a2 = 0;
    float b0 = 0, b1 = 0, b2 = 0;
    float w1 = 0, w2 = 0;

    /// A peak built on an all-pass; `gain` and 1 / `gain` mirror each other in dB.
    void SetPeakingEq(float gain, float f, float q);
    void SetPeakingBilinear(float gain, float f, float q);
    /// Half the gain in dB is reached at f (1 + 2 / 3q). Needs q > 0.2377.
    void SetLowShelf(float gain, float f, float q);
    /// Half the gain in dB is reached at f (1 - 0.45 / q). Needs q > 0.7107.
    void SetHighShelf(float gain, float f, float q);
    void SetLowShelfButterworth(float gain, float f);
    void SetHighShelfButterworth(float gain, float f);
    /// A low-pass with Q 0.5 and inverted output.
    void SetNegatedLowpass(float f);

    void clearHistory() { w1 = w2 = 0; }
};

/// A third-order section; its owner writes the coefficients.
struct CHspIIR3State {
    float a1 = 0, a2 = 0, a3 = 0;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    float w1 = 0, w2 = 0, w3 = 0;

    void clearHistory() { w1 = w2 = w3 = 0; }
};

/// A fourth-order section.
struct CHspIIR4State {
    float a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    float w1 = 0, w2 = 0, w3 = 0, w4 = 0;

    /// Two boosting peaks in series. A width is a fraction of its centre frequency; gains up to 1 are flat.
    void SetDualPeaking(float gain1, float centre1Hz, float width1, float gain2, float centre2Hz,
                        float width2, float rateHz);
    /// Two all-passes whose outputs are 90 degrees apart over the audio band at 48 kHz.
    void LoadPresetA();
    void LoadPresetB();

    void clearHistory() { w1 = w2 = w3 = w4 = 0; }
};

/// A first-order all-pass: w = x + a w1, y = w1 - a w.
struct CHspAPFStateF {
    float a = 0;
    float w1 = 0;

    void clearHistory() { w1 = 0; }
};

/// Adds a low-passed copy to the signal, then removes DC with a high-pass on the same pole:
/// p = B x + h - A p1, q = C (x + p), y = q - q1 - A y1.
struct CHspBassBoostState {
    float A = 0;  ///< pole coefficient, subtracted
    float B = 0;  ///< low-pass gain
    float C = 0;  ///< output gain
    float h = 0;  ///< B times the previous input
    float p1 = 0, q1 = 0, y1 = 0;

    void clearHistory() { h = p1 = q1 = y1 = 0; }
};

/// The envelope follower of `CHspSystem::PeakLimit`.
struct CHspLimiter1State {
    float attack = 0;
    float release = 0;
    float threshold = 0;
    float envelope = 0;

    /// Keeps the envelope. Both times must be above 0.
    void SetParams(float attackMs, float releaseMs, float linearThreshold, float rateHz);
};

/// Two chains of first-order all-passes (c + 1/z) / (1 + c/z) that run at half the sample rate:
/// path 0 serves the even samples and path 1 the odd ones.
template <typename Sample, size_t Sections0, size_t Sections1>
struct CHspBandCombState {
    std::array<Sample, Sections0> coefs0{};
    std::array<Sample, Sections1> coefs1{};
    std::array<Sample, Sections0> history0{};
    std::array<Sample, Sections1> history1{};

    void clearHistory() {
        history0 = {};
        history1 = {};
    }
};

/// The same two paths with a gain on their sum and difference.
template <typename Sample, size_t Sections0, size_t Sections1>
struct CHspBandSplitState : CHspBandCombState<Sample, Sections0, Sections1> {
    Sample gain{};
};

/// A half-band pair with about 100 dB of rejection. A splitter takes P, Q and a gain of 0.5; the
/// combiner that undoes it takes Q, P.
inline constexpr std::array<float, 4> kHalfBandSetP{0.14744216f, 0.4541325f, 0.73278463f, 0.9483093f};
inline constexpr std::array<float, 4> kHalfBandSetQ{0.039731082f, 0.29545647f, 0.60278738f, 0.84534359f};

/// A first-order high-pass: t = a s + x, y = g (t - s), s = t.
struct HspHighpass1State {
    float a = 0;
    float g = 0;
    float s = 0;

    /// 0 passes the signal; the Nyquist frequency mutes it.
    void SetCutoff(float f);

    void clearHistory() { s = 0; }
};

/// The same high-pass with a = 2g - 1 and a gain that moves to `gTarget` over the next block.
struct HspHighpass1GlideState {
    float g = 0, gTarget = 0;
    float s = 0;

    void clearHistory() { s = 0; }
};

/// One or two equal one-pole low-passes y = k x + (1 - k) y1 in series, in float or in Q15 integers.
template <typename Value, int Stages>
struct HspLowpassState {
    Value k = 0;
    Value u1 = 0;  ///< the last output of the first of two stages
    Value y1 = 0;

    /// Sets k so that the whole filter has this level at `f`, in hundredths of a dB; -10000 mutes.
    void SetAttenuationMb(int32_t levelMb, float f);
    /// The same for a linear amplitude.
    void SetLevel(float level, float f);

    void clearHistory() { u1 = y1 = 0; }
};

using HspLowpass1State = HspLowpassState<float, 1>;
using HspLowpass2State = HspLowpassState<float, 2>;
using HspLowpass1StateInt16 = HspLowpassState<int32_t, 1>;
using HspLowpass2StateInt16 = HspLowpassState<int32_t, 2>;

/// The same low-passes with a coefficient that moves to `kTarget` over the next block.
template <typename Value, int Stages>
struct HspLowpassGlideState {
    Value k = 0, kTarget = 0;
    Value u1 = 0;  ///< the last output of the first of two stages
    Value y1 = 0;

    void clearHistory() { u1 = y1 = 0; }
};

using HspLowpass1GlideState = HspLowpassGlideState<float, 1>;
using HspLowpass2GlideState = HspLowpassGlideState<float, 2>;
using HspLowpass2GlideStateInt16 = HspLowpassGlideState<int32_t, 2>;

/// The filters and delay lines of `CHspSystem::CrossfeedStereo`.
struct HspCrossfeedState {
    static constexpr uint32_t kMaxDelay = 16;

    uint32_t delay = 0;  ///< of the cross paths, in samples
    std::array<CHspIIR2State, 3> left, right;
    std::array<CHspIIR2State, 2> leftToRight, rightToLeft;
    std::array<float, kMaxDelay> tailIntoLeft{}, tailIntoRight{};  ///< cross signal due in the next block
};

/// The cross paths of `CHspSystem::ProcessFixedPointRecursive`: acc += (c0 x - c1 acc) / 4096.
struct HspFixedRecursiveCoefs {
    int32_t c0 = 0, c1 = 0;
    uint32_t length = 1;  ///< the delay in samples, 1 to 16
};

/// Each channel's last outputs, and their smoothed value that is fed to the other channel.
struct HspFixedRecursiveState {
    std::array<int32_t, 16> ringA{};
    int32_t accA = 0;
    std::array<int32_t, 16> ringB{};
    int32_t accB = 0;
    uint32_t pos = 0;
};

constexpr uint32_t CountSetBits(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }

}  // namespace qvapo
