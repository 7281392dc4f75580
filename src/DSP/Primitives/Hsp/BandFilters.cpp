// CHspSystem: two-band split and combine with polyphase all-pass half-band filters.

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

using SplitState = CHspBandSplitState<float, 4, 4>;
using CombState = CHspBandCombState<float, 4, 4>;

/// Both paths of a band state side by side, in lanes 0 and 1, for the length of one block.
template <size_t Sections>
class AllpassPaths {
public:
    // Only the first `Sections` entries of the state are read or saved, so a two-section filter
    // leaves the other two as they are. Lanes 2 and 3 stay 0.
    explicit AllpassPaths(const CombState& state) {
        for (size_t i = 0; i < Sections; ++i) {
            coefs_[i] = Float4{state.coefs0[i], state.coefs1[i]};
            history_[i] = Float4{state.history0[i], state.history1[i]};
        }
    }

    // Each section gives y[n] = c * x[n] + x[n-1] - c * y[n-1], an all-pass that keeps its past in
    // one value. With c = 0.5 and no history, the input 1, 0, 0 gives 0.5, 0.75, -0.375.
    Float4 advance(float in0, float in1) {
        Float4 x{in0, in1};
        for (size_t i = 0; i < Sections; ++i) {
            const Float4 y = coefs_[i] * x + history_[i];
            history_[i] = x - coefs_[i] * y;
            x = y;
        }
        return x;
    }

    void save(CombState& state) const {
        for (size_t i = 0; i < Sections; ++i) {
            state.history0[i] = flushed(history_[i][0]);
            state.history1[i] = flushed(history_[i][1]);
        }
    }

private:
    /// In silence a section with a coefficient above 0.5 would ring on in denormals for ever.
    static float flushed(float x) { return hsp::hasFaded(x) ? 0 : x; }

    std::array<Float4, Sections> coefs_;
    std::array<Float4, Sections> history_;
};

// `n` counts input samples: even positions feed path 0, odd ones path 1, and each band gets n / 2
// samples. The last sample of an odd block is not read. `low` may be `in` itself, since low[i] is
// written after in[2 * i + 1] is read.
template <size_t Sections>
void split(float* low, float* high, const float* in, uint32_t n, SplitState& state) {
    AllpassPaths<Sections> paths(state);
    const float gain = state.gain;
    for (size_t i = 0; i < n / 2; ++i) {
        const Float4 y = paths.advance(in[2 * i], in[2 * i + 1]);
        low[i] = gain * (y[0] + y[1]);
        high[i] = gain * (y[0] - y[1]);
    }
    paths.save(state);
}

/// A null `high` stands for an empty high band.
template <size_t Sections>
void combine(float* out, const float* low, const float* high, uint32_t n, CombState& state) {
    // Here `n` counts the samples of one band, and `out` receives 2 * n. `out` must not start at
    // `low` or `high`: out[1] is written before low[1] is read.
    AllpassPaths<Sections> paths(state);
    for (size_t i = 0; i < n; ++i) {
        // The sum of the bands drives the even outputs and their difference the odd ones. Without
        // a high band both are `low`, so both paths get the same input.
        const Float4 y =
            high ? paths.advance(low[i] + high[i], low[i] - high[i]) : paths.advance(low[i], low[i]);
        out[2 * i] = y[0];
        out[2 * i + 1] = y[1];
    }
    paths.save(state);
}

}  // namespace

void CHspSystem::BandSplit4x4(float* low, float* high, const float* in, uint32_t n, SplitState& state) const {
    split<4>(low, high, in, n, state);
}

void CHspSystem::BandCombine4x4(float* out, const float* low, const float* high, uint32_t n,
                                CombState& state) const {
    combine<4>(out, low, high, n, state);
}

// Doubles the rate: `n` samples in, 2 * n out.
void CHspSystem::BandInterpolate4x4(float* out, const float* in, uint32_t n, CombState& state) const {
    combine<4>(out, in, nullptr, n, state);
}

void CHspSystem::BandSplit2x2(float* low, float* high, const float* in, uint32_t n, SplitState& state) const {
    split<2>(low, high, in, n, state);
}

void CHspSystem::BandCombine2x2(float* out, const float* low, const float* high, uint32_t n,
                                CombState& state) const {
    combine<2>(out, low, high, n, state);
}

void CHspSystem::BandInterpolate2x2(float* out, const float* in, uint32_t n, CombState& state) const {
    combine<2>(out, in, nullptr, n, state);
}

}  // namespace qvapo
