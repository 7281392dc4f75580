/*
 * Runs second-order recursive filters, either one signal at a time or four side by side. Both ways
 * use the same section, whose history is kept 1 too high, and differ only in whether a value is
 * one float or four lanes. The state is copied in, advanced frame by frame and written back at the
 * end. The single form leaves the gain to its caller, while the four-lane form applies it.
 */
#include "Effects/VoiceEffects/Reverb/ReverbKernels.h"

#include <utility>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

/// One section, or one in each lane. The two constant terms put the bias in and take it out again.
template <class Value>
struct BiasedSection {
    // The callers fill these by position, and the two biases below are computed from them, so the
    // order must stay.
    Value a1, a2, b0, b1, b2;
    Value s0, s1;
    Value inputBias = 1.0f - (a1 + a2);
    Value outputBias = -(b0 + b1 + b2);

    Value advance(Value x) {
        // With no input and a history of 1 this gives 1 again: for a1 = 0.5 and a2 = 0 it is 0.5 +
        // 0.5. The output bias then brings y to 0.
        const Value w = x + a1 * s0 + a2 * s1 + inputBias;
        const Value y = b0 * w + b1 * s0 + b2 * s1 + outputBias;
        // The history may move only after y has used the old s0 and s1.
        s1 = std::exchange(s0, w);
        return y;
    }
};

template <class Record>
Float4 gather(const std::array<Record*, kReverbLanes>& records, float std::remove_const_t<Record>::*field) {
    return Float4{records[0]->*field, records[1]->*field, records[2]->*field, records[3]->*field};
}

}  // namespace

void CReverbFns::FilterBlock(float* out, const float* in, const ReverbFilterCoeffs& coeffs,
                             ReverbFilterState& state, uint32_t n) const {
    BiasedSection<float> section{coeffs.a1, coeffs.a2, coeffs.b0, coeffs.b1, coeffs.b2, state.s0, state.s1};
    for (uint32_t i = 0; i < n; ++i)
        out[i] = section.advance(in[i]);
    state = {section.s0, section.s1};
}

void FilterFourLanes(ReverbLanes& out, const ReverbLanes& in,
                     const std::array<ReverbFilterState*, kReverbLanes>& states,
                     const std::array<const ReverbFilterCoeffs*, kReverbLanes>& coeffs, uint32_t n) {
    using Coeffs = ReverbFilterCoeffs;
    BiasedSection<Float4> section{
        gather(coeffs, &Coeffs::a1),           gather(coeffs, &Coeffs::a2),
        gather(coeffs, &Coeffs::b0),           gather(coeffs, &Coeffs::b1),
        gather(coeffs, &Coeffs::b2),           gather(states, &ReverbFilterState::s0),
        gather(states, &ReverbFilterState::s1)};
    const Float4 gain = gather(coeffs, &Coeffs::gain);

    for (uint32_t i = 0; i < n; i += 4) {
        Float4 x[kReverbLanes];
        for (size_t lane = 0; lane < kReverbLanes; ++lane)
            x[lane] = load4(&in[lane][i]);
        // Each frame depends on the one before, so a vector must hold one moment of all four lanes
        // rather than four moments of one. The second transpose restores the layout by lane.
        _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
#pragma GCC unroll 4
        // The gain comes after the section and stays out of the history, as in FilterBlock().
        for (Float4& frame : x)
            frame = section.advance(frame) * gain;
        _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
        for (size_t lane = 0; lane < kReverbLanes; ++lane)
            store4(&out[lane][i], x[lane]);
    }
    // Each lane needs a state of its own, or the last one written would replace the others.
    for (size_t lane = 0; lane < kReverbLanes; ++lane)
        *states[lane] = {section.s0[lane], section.s1[lane]};
}

}  // namespace qvapo
