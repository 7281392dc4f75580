/*
 * Runs the biquad chains of several channels in SSE lanes, one channel to a lane. Channels with
 * signal are gathered into groups of up to four, and each group is filtered as soon as it is full,
 * the remainder at the end; silent channels are cleared without filtering. Filter histories are
 * copied into lanes before a block and back after it, so no two chains in a group may share a
 * section state.
 */
#include "DSP/Primitives/Hsp/Cascades.h"

#include <algorithm>
#include <utility>

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Hsp/Arithmetic.h"

namespace qvapo {
namespace {

constexpr size_t kLanes = 4;

/// One section of four channels. A lane that has no such section passes its signal.
struct WideSection {
    Float4 a1{}, a2{};
    Float4 b0{1, 1, 1, 1}, b1{}, b2{};
    // The defaults make w = x and y = w, which is how a shorter chain keeps pace with a longer one
    // in its group.
    Float4 w1{}, w2{};

    void load(size_t lane, const CHspIIR2State& s) {
        a1[lane] = s.a1;
        a2[lane] = s.a2;
        b0[lane] = s.b0;
        b1[lane] = s.b1;
        b2[lane] = s.b2;
        w1[lane] = s.w1;
        w2[lane] = s.w2;
    }

    Float4 advance(Float4 x) {
        // The feedback terms are added, so a1 and a2 carry the opposite sign to the usual
        // denominator coefficients.
        const Float4 w = x + a1 * w1 + a2 * w2;
        const Float4 y = b0 * w + b1 * w1 + b2 * w2;
        w2 = std::exchange(w1, w);
        return y;
    }
};

void processSideBySide(std::span<const HspCascade* const> lanes, uint32_t n) {
    std::array<WideSection, HspCascade::kMaxSections> sections;
    size_t depth = 0;
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
        depth = std::max(depth, lanes[lane]->count);
        for (size_t k = 0; k < lanes[lane]->count; ++k)
            sections[k].load(lane, *lanes[lane]->sections[k]);
    }

    for (size_t first = 0; first < n; first += kLanes) {
        const auto load = [&](size_t lane) {
            return lane < lanes.size() ? load4(lanes[lane]->samples + first) : Float4{};
        };
        Float4 x[kLanes] = {load(0), load(1), load(2), load(3)};
        // Turns four samples of each channel into four frames, each with one sample of every
        // channel. Whole groups are read and written, hence `n` as a multiple of 4.
        _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
        for (WideSection& section : std::span(sections).first(depth)) {
#pragma GCC unroll 4
            for (Float4& frame : x)
                frame = section.advance(frame);
        }
        _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
#pragma GCC unroll 4
        for (size_t lane = 0; lane < kLanes; ++lane) {
            if (lane < lanes.size())
                store4(lanes[lane]->samples + first, x[lane]);
        }
    }

    for (size_t lane = 0; lane < lanes.size(); ++lane) {
        for (size_t k = 0; k < lanes[lane]->count; ++k) {
            lanes[lane]->sections[k]->w1 = sections[k].w1[lane];
            lanes[lane]->sections[k]->w2 = sections[k].w2[lane];
            // A cheap test of one value first; restIfFaded then checks the whole state, w2
            // included.
            if (hsp::hasFaded(sections[k].w1[lane]))
                hsp::restIfFaded(*lanes[lane]->sections[k]);
        }
    }
}

// The block becomes +0, denormals included, and any decay from earlier blocks ends here.
void rest(const HspCascade& channel, uint32_t n) {
    std::fill_n(channel.samples, n, 0.0f);
    for (size_t k = 0; k < channel.count; ++k)
        channel.sections[k]->clearHistory();
}

}  // namespace

void ProcessCascades(std::span<const HspCascade> channels, uint32_t n) {
    std::array<const HspCascade*, kLanes> lanes{};
    size_t filled = 0;
    for (const HspCascade& channel : channels) {
        if (channel.count == 0)
            continue;
        if (hsp::isSilent(channel.samples, n))
            rest(channel, n);
        else
            lanes[filled++] = &channel;
        // Resets `filled` while passing on its old value. Six channels with signal make one group
        // of 4 here and one of 2 below.
        if (filled == kLanes)
            processSideBySide(std::span(lanes).first(std::exchange(filled, 0)), n);
    }
    if (filled > 0)
        processSideBySide(std::span(lanes).first(filled), n);
}

}  // namespace qvapo
