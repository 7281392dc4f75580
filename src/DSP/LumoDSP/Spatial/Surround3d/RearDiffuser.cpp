/*
 * Spreads a pair of rear channels over two pairs. The first pair is delayed, its power is split
 * between both pairs, and each of the four channels then goes through an allpass of its own
 * length. The output layout sets the split and whether anything is delayed or diffused at all. A
 * new layout is taken over at the start of a block, which also clears the delays.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/RearDiffuser.h"

#include <cmath>
#include <optional>

namespace qvapo {
namespace {

using namespace surround3d;

constexpr uint32_t kDelayMicroseconds = 13000;
// In the order first left, first right, second left, second right. The lengths differ so that the
// four outputs do not stay copies of each other.
constexpr std::array<uint32_t, 4> kAllpassMicroseconds{4700, 3700, 6500, 7000};
constexpr float kAllpassGain = 0.465f;

/// The share of the power that goes to the second pair; nothing for a layout that gets no diffusion.
std::optional<float> secondPairShare(uint32_t layoutId) {
    switch (layoutId) {
        case kHeadphones: return 1.0f;
        case DSP_LAYOUT_QUAD:
        case DSP_LAYOUT_4_1:
        case DSP_LAYOUT_5_0:
        case DSP_LAYOUT_5_1: return 0.0f;
        case DSP_LAYOUT_6_0:
        case DSP_LAYOUT_6_1:
        case DSP_LAYOUT_SURROUND: return 0.2f;
        case DSP_LAYOUT_7_0:
        case DSP_LAYOUT_7_1: return 0.5f;
        default: return std::nullopt;
    }
}

void surround3d_rear_configure(surround3d_rear_state& state) {
    const std::optional<float> share = secondPairShare(state.params.layoutId(SURROUND3D_REAR_OUT_LAYOUT));
    state.diffuses = share.has_value();
    // Square roots turn shares of power into gains: a share of 0.2 gives 0.894 and 0.447, whose
    // squares add up to 1. Without a share, everything moves to the second pair.
    state.firstPairGain = std::sqrt(1.0f - share.value_or(1.0f));
    state.secondPairGain = std::sqrt(share.value_or(1.0f));

    const auto frames = [&](uint64_t microseconds) {
        // Rounds down: at 48000 Hz, 4700 microseconds are 225.6 frames, so 225.
        return static_cast<size_t>(state.sampleRate * microseconds / 1'000'000);
    };
    for (auto& delay : state.delays)
        delay.reset(frames(kDelayMicroseconds));
    for (size_t channel = 0; channel < state.allpasses.size(); ++channel)
        state.allpasses[channel].configure(kAllpassGain, frames(kAllpassMicroseconds[channel]));
}

}  // namespace

void surround3d_rear_init(surround3d_rear_state& state, const core_config& format) {
    state.blockFrames = format.blockFrames;
    state.sampleRate = format.sampleRate;
    state.params.pending[SURROUND3D_REAR_OUT_LAYOUT] = static_cast<float>(format.outLayout);
    state.params.takeAll();
    surround3d_rear_configure(state);
}

core_status surround3d_rear_set_param(surround3d_rear_state& state, uint32_t index, float value) {
    return state.params.set(index, value, {kOutputLayoutRange});
}

void surround3d_rear_process(surround3d_rear_state& state, std::span<float* const, 4> channels) {
    if (state.params.take(SURROUND3D_REAR_OUT_LAYOUT))
        surround3d_rear_configure(state);

    const size_t n = state.blockFrames;
    const bool keepsRearAmbience = state.params.layoutId(SURROUND3D_REAR_OUT_LAYOUT) >= DSP_LAYOUT_6_0;
    for (size_t side = 0; side < 2; ++side) {
        float* const first = channels[side];
        float* const second = channels[2 + side];
        if (state.diffuses)
            state.delays[side].process(first, first, n);
        // Must come before the first pair is scaled in place, since for headphones its gain is 0
        // and nothing would be left to pass on. A null entry drops what the second channel held
        // before.
        mix(second, {{first, state.secondPairGain}, {keepsRearAmbience ? second : nullptr}}, n);
        dsp_buffer_scale(first, first, state.firstPairGain, n);
    }
    if (state.diffuses) {
        for (size_t channel = 0; channel < channels.size(); ++channel)
            state.allpasses[channel].process(channels[channel], channels[channel], n);
    }
}

}  // namespace qvapo
