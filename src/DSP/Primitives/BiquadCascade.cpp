#include "DSP/Primitives/BiquadCascade.h"

#include <algorithm>

#include "DSP/Primitives/BiquadLanes.h"

namespace qvapo {
namespace {

using Int4 = int __attribute__((vector_size(16)));

/// Two channels through up to 2 x Rows sections. Section k runs k samples behind the first, so that within
/// a step no section waits for another. A row holds two sections: {left, right} of one, then of the next.
template <size_t Rows>
class Wavefront {
public:
    Wavefront(const dsp_cascade_channel& left, const dsp_cascade_channel& right,
              std::span<const dsp_biquad_coefs> sections)
        : left_(left), right_(right), last_(sections.size() - 1) {
        for (size_t row = 0; row < Rows; ++row) {
            // With an odd number of sections the last is there twice, and nothing reads the second.
            const size_t a = 2 * row, b = std::min(a + 1, last_);
            coefs_[row] = BiquadCoefs4::of(sections[a], sections[a], sections[b], sections[b]);
            states_[row] = BiquadState4::of(left.states[a], right.states[a], left.states[b], right.states[b]);
        }
    }

    void run(size_t n) {
        size_t t = 0;
        for (; t < last_; ++t)
            step<true>(t, n);
        for (; t < n; ++t) {
            step<false>(t, n);
            emit(t);
        }
        for (; t < n + last_; ++t) {
            step<true>(t, n);
            emit(t);
        }
        for (size_t k = 0; k < 2 * Rows && k <= last_; ++k) {
            left_.states[k] = states_[k / 2].lane(2 * (k % 2));
            right_.states[k] = states_[k / 2].lane(2 * (k % 2) + 1);
        }
    }

private:
    /// At the edges of a block, the sections that have not begun it or have finished it stand still.
    template <bool AtEdge>
    [[gnu::always_inline]] void step(size_t t, size_t n) {
        Float4 before = AtEdge && t >= n ? Float4{} : Float4{0.0f, 0.0f, left_.in[t], right_.in[t]};
#pragma GCC unroll 8
        for (size_t row = 0; row < Rows; ++row) {
            BiquadState4& state = states_[row];
            const BiquadState4 old = state;
            biquadTick(coefs_[row], state, Float4{_mm_shuffle_ps(before, old.y1, _MM_SHUFFLE(1, 0, 3, 2))});
            before = old.y1;
            if constexpr (AtEdge) {
                const Int4 sample = static_cast<int>(t) - static_cast<int>(2 * row) - Int4{0, 0, 1, 1};
                const Int4 moves = (sample >= 0) & (sample < static_cast<int>(n));
                state = {moves ? state.x2 : old.x2, moves ? state.x1 : old.x1, moves ? state.y2 : old.y2,
                         moves ? state.y1 : old.y1};
            }
        }
    }

    [[gnu::always_inline]] void emit(size_t t) {
        const Float4 row = states_.back().y1;
        const Float4 frame = last_ % 2 == 0 ? row : Float4{_mm_movehl_ps(row, row)};
        left_.out[t - last_] = frame[0];
        right_.out[t - last_] = frame[1];
    }

    std::array<BiquadCoefs4, Rows> coefs_{};
    std::array<BiquadState4, Rows> states_{};
    const dsp_cascade_channel left_;
    const dsp_cascade_channel right_;
    const size_t last_;
};

/// Five rows keep the arithmetic units busy; more would gain nothing.
constexpr size_t kMostRows = 5;

template <size_t Rows = kMostRows>
void runPair(const dsp_cascade_channel& left, const dsp_cascade_channel& right,
             std::span<const dsp_biquad_coefs> sections, size_t n) {
    if constexpr (Rows > 1) {
        if (sections.size() <= 2 * (Rows - 1))
            return runPair<Rows - 1>(left, right, sections, n);
    }
    Wavefront<Rows>(left, right, sections).run(n);
}

}  // namespace

void dsp_biquad_cascade_process(std::span<const dsp_cascade_channel> channels,
                                std::span<const dsp_biquad_coefs> sections, size_t n) {
    if (sections.empty()) {
        for (const dsp_cascade_channel& channel : channels)
            dsp_buffer_copy(channel.out, channel.in, n);
    }
    for (size_t first = 0; first < sections.size(); first += 2 * kMostRows) {
        const auto group = sections.subspan(first, std::min(sections.size() - first, 2 * kMostRows));
        const auto fromGroup = [&](const dsp_cascade_channel& channel) {
            return dsp_cascade_channel{channel.out, first == 0 ? channel.in : channel.out,
                                       channel.states + first};
        };
        // A channel without a partner is its own: both lanes then compute and store the same.
        for (size_t c = 0; c < channels.size(); c += 2)
            runPair(fromGroup(channels[c]), fromGroup(channels[std::min(c + 1, channels.size() - 1)]), group,
                    n);
    }
}

}  // namespace qvapo
