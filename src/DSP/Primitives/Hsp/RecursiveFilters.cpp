// CHspSystem: the filters that run on the states of FilterStates.h.

#include <cstring>
#include <type_traits>
#include <utility>

#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {

using namespace hsp;

namespace {

constexpr uint32_t kGroup = 4;

// One sample through each kind of filter -------------------------------------------------------------

float advance(CHspIIR1State& s, float x) {
    const float w = x + s.a1 * s.w1;
    const float y = s.b0 * w + s.b1 * s.w1;
    s.w1 = w;
    return y;
}

float advance(CHspIIR2State& s, float x) {
    const float w = x + s.a1 * s.w1 + s.a2 * s.w2;
    const float y = s.b0 * w + s.b1 * s.w1 + s.b2 * s.w2;
    s.w2 = std::exchange(s.w1, w);
    return y;
}

float advance(CHspIIR3State& s, float x) {
    const float w = x + s.a1 * s.w1 + s.a2 * s.w2 + s.a3 * s.w3;
    const float y = s.b0 * w + s.b1 * s.w1 + s.b2 * s.w2 + s.b3 * s.w3;
    s.w3 = std::exchange(s.w2, std::exchange(s.w1, w));
    return y;
}

float advance(CHspIIR4State& s, float x) {
    const float w = x + s.a1 * s.w1 + s.a2 * s.w2 + s.a3 * s.w3 + s.a4 * s.w4;
    const float y = s.b0 * w + s.b1 * s.w1 + s.b2 * s.w2 + s.b3 * s.w3 + s.b4 * s.w4;
    s.w4 = std::exchange(s.w3, std::exchange(s.w2, std::exchange(s.w1, w)));
    return y;
}

float advance(CHspAPFStateF& s, float x) {
    const float w = x + s.a * s.w1;
    return std::exchange(s.w1, w) - s.a * w;
}

float advance(CHspBassBoostState& s, float x) {
    const float scaled = s.B * x;
    s.p1 = scaled + std::exchange(s.h, scaled) - s.A * s.p1;
    const float q = s.C * (x + s.p1);
    s.y1 = q - std::exchange(s.q1, q) - s.A * s.y1;
    return s.y1;
}

/// The high-pass before its output gain.
float accumulateAndDifference(float& accumulator, float pole, float x) {
    const float t = pole * accumulator + x;
    return t - std::exchange(accumulator, t);
}

float advance(HspHighpass1State& s, float x) { return s.g * accumulateAndDifference(s.s, s.a, x); }

float onePole(float k, float x, float y1) { return k * x + (1 - k) * y1; }
int32_t onePole(int32_t k, int32_t x, int32_t y1) { return (k * x + (kQ15One - k) * y1) / kQ15One; }

template <typename Value, int Stages>
Value advance(HspLowpassState<Value, Stages>& s, std::type_identity_t<Value> x) {
    if constexpr (Stages == 2)
        x = s.u1 = onePole(s.k, x, s.u1);
    return s.y1 = onePole(s.k, x, s.y1);
}

// The rules that all of them share -------------------------------------------------------------------

/// Answers a silent float block with zeros and a cleared history, so that no recursion decays into
/// denormals, and tells whether it did.
template <typename Sample, typename State>
bool restIfSilent(Sample* out, const Sample* in, uint32_t n, State& state) {
    if constexpr (std::is_same_v<Sample, float>) {
        if (isSilent(in, n)) {
            state.clearHistory();
            std::fill_n(out, n, 0.0f);
            return true;
        }
    }
    return false;
}

/// out[i] = step(state, in[i], i) over whole groups. It works on a copy of the state, which the output
/// cannot alias and which therefore stays in registers.
template <typename Sample, typename State, typename Step>
void runGroups(Sample* out, const Sample* in, uint32_t n, State& state, Step step) {
    State local = state;
    for (size_t first = 0; first < n; first += kGroup) {
#pragma GCC unroll 4
        for (size_t i = 0; i < kGroup; ++i)
            out[first + i] = static_cast<Sample>(step(local, in[first + i], static_cast<int32_t>(first + i)));
    }
    state = local;
    if constexpr (std::is_same_v<Sample, float>) {
        if (n != 0 && hasFaded(out[n - 1]))  // spares short blocks of signal the full test
            restIfFaded(state);
    }
}

template <typename Sample, typename State>
void filter(Sample* out, const Sample* in, uint32_t n, State& state) {
    if (!restIfSilent(out, in, n, state))
        runGroups(out, in, n, state, [](State& s, Sample x, int32_t) { return advance(s, x); });
}

// One-pole filters, which skip the arithmetic when fully open or closed ------------------------------

void loadHistory(HspHighpass1State& s, const float* in, uint32_t n) { s.s = in[n - 1]; }

template <typename Sample, typename Value, int Stages>
void loadHistory(HspLowpassState<Value, Stages>& s, const Sample* in, uint32_t n) {
    if constexpr (Stages == 2)
        s.u1 = n >= 2 ? in[n - 2] : s.y1;
    s.y1 = in[n - 1];
}

template <typename Sample, typename State, typename Value>
void filterOnePole(Sample* out, const Sample* in, uint32_t n, State& state, Value coefficient) {
    constexpr Value kOpen = std::is_integral_v<Value> ? kQ15One : 1;
    if (coefficient == 0) {
        std::fill_n(out, n, Sample{});
    } else if (coefficient != kOpen) {
        filter(out, in, n, state);
    } else if (n != 0) {
        loadHistory(state, in, n);
        std::memmove(out, in, n * sizeof(Sample));
    }
}

// Glides ---------------------------------------------------------------------------------------------

/// Runs the filter as it is under a fade from full level, and leaves it cleared.
template <typename State>
void fadeOut(float* out, const float* in, uint32_t n, State& state) {
    const float step = 1.0f / static_cast<float>(n);
    runGroups(out, in, n, state,
              [step](State& s, float x, int32_t i) { return advance(s, x) * (1 - i * step); });
    state.clearHistory();
}

template <typename State>
void fadeOut(int16_t* out, const int16_t* in, uint32_t n, State& state) {
    const int32_t step = -kQ15One / static_cast<int32_t>(n);
    runGroups(out, in, n, state, [step](State& s, int16_t x, int32_t i) {
        return wrappingMultiply(kQ15One + i * step, advance(s, x)) / kQ15One;
    });
    state.clearHistory();
}

float stepPerGroup(float distance, uint32_t n) {
    return distance / static_cast<float>(std::max(n / kGroup, 1u));
}
int32_t stepPerGroup(int32_t distance, uint32_t n) {
    return int32_t{kGroup} * distance / static_cast<int32_t>(n);
}

template <typename Sample, typename Value, int Stages>
void glideLowpass(Sample* out, const Sample* in, uint32_t n, HspLowpassGlideState<Value, Stages>& state) {
    using Fixed = HspLowpassState<Value, Stages>;
    const Value start = state.k;
    const Value target = state.kTarget;
    Fixed fixed{start, state.u1, state.y1};

    if (target == start) {
        filterOnePole(out, in, n, fixed, start);
    } else if (restIfSilent(out, in, n, fixed) || n == 0) {
        // Nothing to be heard, so the coefficient may jump.
    } else if (target == 0) {
        fadeOut(out, in, n, fixed);
    } else {
        const Value step = stepPerGroup(target - start, n);
        runGroups(out, in, n, fixed, [=](Fixed& s, Sample x, int32_t i) {
            const int32_t group = i / int32_t{kGroup};
            s.k = start + group * step;
            return advance(s, x);
        });
    }
    state = {target, target, fixed.u1, fixed.y1};
}

float highpassPole(float gain) { return 2 * gain - 1; }

void glideHighpass(float* out, const float* in, uint32_t n, HspHighpass1GlideState& state) {
    const float start = state.g;
    const float target = state.gTarget;
    HspHighpass1State fixed{highpassPole(start), start, state.s};

    if (target == start) {
        filterOnePole(out, in, n, fixed, start);
    } else if (restIfSilent(out, in, n, fixed)) {
        // Nothing to be heard, so the coefficient may jump.
    } else if (target == 0) {
        fadeOut(out, in, n, fixed);
    } else if (start == 0) {
        // A gain of 0 puts the pole on the unit circle, so fade the target filter in from rest instead.
        const float step = target / static_cast<float>(n);
        fixed = {.a = highpassPole(target)};
        runGroups(out, in, n, fixed, [step](HspHighpass1State& s, float x, int32_t i) {
            s.g = (i + 1) * step;
            return advance(s, x);
        });
    } else {
        const float step = (target - start) / static_cast<float>(n);
        runGroups(out, in, n, fixed, [=](HspHighpass1State& s, float x, int32_t i) {
            s.g = start + i * step;
            s.a = highpassPole(s.g);
            return advance(s, x);
        });
    }
    state = {target, target, fixed.s};
}

}  // namespace

void CHspSystem::ProcessBassBoost(float* buf, uint32_t n, CHspBassBoostState& state) const {
    filter(buf, buf, n, state);
}

void CHspSystem::ProcessIIR4InPlace(float* buf, uint32_t n, CHspIIR4State& state) const {
    filter(buf, buf, n, state);
}

void CHspSystem::ProcessIIR3(float* out, const float* in, uint32_t n, CHspIIR3State& state) const {
    filter(out, in, n, state);
}

void CHspSystem::ProcessIIR2(float* out, const float* in, uint32_t n, CHspIIR2State& state) const {
    filter(out, in, n, state);
}

void CHspSystem::ProcessIIR2InPlace(float* buf, uint32_t n, CHspIIR2State& state) const {
    ProcessIIR2(buf, buf, n, state);
}

void CHspSystem::ProcessIIR1(float* out, const float* in, uint32_t n, CHspIIR1State& state) const {
    filter(out, in, n, state);
}

void CHspSystem::ProcessIIR1InPlace(float* buf, uint32_t n, CHspIIR1State& state) const {
    ProcessIIR1(buf, buf, n, state);
}

void CHspSystem::ProcessHighpass1Glide(float* out, const float* in, uint32_t n,
                                       HspHighpass1GlideState& state) const {
    glideHighpass(out, in, n, state);
}

void CHspSystem::ProcessHighpass1GlideInPlace(float* buf, uint32_t n, HspHighpass1GlideState& state) const {
    ProcessHighpass1Glide(buf, buf, n, state);
}

void CHspSystem::ProcessHighpass1(float* out, const float* in, uint32_t n, HspHighpass1State& state) const {
    filterOnePole(out, in, n, state, state.g);
}

void CHspSystem::ProcessHighpass1InPlace(float* buf, uint32_t n, HspHighpass1State& state) const {
    ProcessHighpass1(buf, buf, n, state);
}

void CHspSystem::ProcessLowpass2Glide(float* out, const float* in, uint32_t n,
                                      HspLowpass2GlideState& state) const {
    glideLowpass(out, in, n, state);
}

void CHspSystem::ProcessLowpass2GlideInPlace(float* buf, uint32_t n, HspLowpass2GlideState& state) const {
    ProcessLowpass2Glide(buf, buf, n, state);
}

void CHspSystem::ProcessLowpass2GlideInt16(int16_t* out, const int16_t* in, uint32_t n,
                                           HspLowpass2GlideStateInt16& state) const {
    glideLowpass(out, in, n, state);
}

void CHspSystem::ProcessLowpass2GlideInt16InPlace(int16_t* buf, uint32_t n,
                                                  HspLowpass2GlideStateInt16& state) const {
    ProcessLowpass2GlideInt16(buf, buf, n, state);
}

void CHspSystem::ProcessLowpass2(float* out, const float* in, uint32_t n, HspLowpass2State& state) const {
    filterOnePole(out, in, n, state, state.k);
}

void CHspSystem::ProcessLowpass2InPlace(float* buf, uint32_t n, HspLowpass2State& state) const {
    ProcessLowpass2(buf, buf, n, state);
}

void CHspSystem::ProcessLowpass2Int16(int16_t* out, const int16_t* in, uint32_t n,
                                      HspLowpass2StateInt16& state) const {
    filterOnePole(out, in, n, state, state.k);
}

void CHspSystem::ProcessLowpass2Int16InPlace(int16_t* buf, uint32_t n, HspLowpass2StateInt16& state) const {
    ProcessLowpass2Int16(buf, buf, n, state);
}

void CHspSystem::ProcessLowpass1Glide(float* out, const float* in, uint32_t n,
                                      HspLowpass1GlideState& state) const {
    glideLowpass(out, in, n, state);
}

void CHspSystem::ProcessLowpass1GlideInPlace(float* buf, uint32_t n, HspLowpass1GlideState& state) const {
    ProcessLowpass1Glide(buf, buf, n, state);
}

void CHspSystem::ProcessLowpass1(float* out, const float* in, uint32_t n, HspLowpass1State& state) const {
    filterOnePole(out, in, n, state, state.k);
}

void CHspSystem::ProcessLowpass1InPlace(float* buf, uint32_t n, HspLowpass1State& state) const {
    ProcessLowpass1(buf, buf, n, state);
}

void CHspSystem::ProcessLowpass1Int16(int16_t* out, const int16_t* in, uint32_t n,
                                      HspLowpass1StateInt16& state) const {
    filterOnePole(out, in, n, state, state.k);
}

void CHspSystem::ProcessLowpass1Int16InPlace(int16_t* buf, uint32_t n, HspLowpass1StateInt16& state) const {
    ProcessLowpass1Int16(buf, buf, n, state);
}

void CHspSystem::ProcessAllpass1(float* out, const float* in, uint32_t n, CHspAPFStateF& state) const {
    filter(out, in, n, state);
}

void CHspSystem::ProcessAllpass1InPlace(float* buf, uint32_t n, CHspAPFStateF& state) const {
    ProcessAllpass1(buf, buf, n, state);
}

void CHspSystem::CrossfeedStereo(float* left, float* right, float* tmpLeft, float* tmpRight, uint32_t n,
                                 HspCrossfeedState& state) const {
    if (n == 0)
        return;
    const auto filterChannel = [&](float* channel, auto& directPath, float* cross, auto& crossPath) {
        for (CHspIIR2State& section : directPath)
            ProcessIIR2InPlace(channel, n, section);
        ProcessIIR2(cross, channel, n, crossPath[0]);
        ProcessIIR2InPlace(cross, n, crossPath[1]);
    };
    // The generic mix, because the delay need not be a whole group of any variant.
    const auto addDelayed = [&, delay = state.delay](float* channel, const float* cross, float* tail) {
        const uint32_t due = std::min(delay, n);
        CHspSystem::Mix(channel, tail, due);
        CHspSystem::Mix(channel + due, cross, n - due);
        std::copy_n(cross + n - due, due, std::shift_left(tail, tail + delay, due));
    };
    filterChannel(left, state.left, tmpLeft, state.leftToRight);
    filterChannel(right, state.right, tmpRight, state.rightToLeft);
    addDelayed(left, tmpRight, state.tailIntoLeft.data());
    addDelayed(right, tmpLeft, state.tailIntoRight.data());
}

void CHspSystem::ProcessFixedPointRecursive(int32_t* bufA, int32_t* bufB, uint32_t n,
                                            const HspFixedRecursiveCoefs& coefs,
                                            HspFixedRecursiveState& state) const {
    const auto smooth = [&coefs](int32_t acc, int32_t x) {
        return wrappingAdd(
            acc, wrappingSubtract(wrappingMultiply(x, coefs.c0), wrappingMultiply(coefs.c1, acc)) >> 12);
    };
    for (size_t i = 0; i < n; ++i) {
        state.accA = smooth(state.accA, state.ringA[state.pos]);
        state.accB = smooth(state.accB, state.ringB[state.pos]);
        state.ringA[state.pos] = bufA[i] = wrappingAdd(bufA[i], state.accB);
        state.ringB[state.pos] = bufB[i] = wrappingAdd(bufB[i], state.accA);
        if (++state.pos >= coefs.length)
            state.pos = 0;
    }
}

}  // namespace qvapo
