#pragma once

#include "DSP/LumoDSP/Spatial/DelayAllpass.h"
#include "DSP/LumoDSP/Spatial/Surround3d/Common.h"

namespace qvapo {

inline constexpr uint32_t SURROUND3D_REAR_OUT_LAYOUT = 0;  ///< the only parameter; 0 to 12

/// Shares the front pair's ambience between two pairs of rear channels, and decorrelates all four. The delay
/// keeps what direct sound leaks into it from pulling the image backwards. Processing thread.
struct surround3d_rear_state {
    surround3d::Params<1> params;
    size_t blockFrames = 0;
    uint32_t sampleRate = 0;

    bool diffuses = false;
    float firstPairGain = 0.0f;
    float secondPairGain = 0.0f;
    std::array<surround3d::Delay<624>, 2> delays{};
    std::array<DelayAllpass<336>, 4> allpasses{};
};

void surround3d_rear_init(surround3d_rear_state& state, const core_config& format);
core_status surround3d_rear_set_param(surround3d_rear_state& state, uint32_t index, float value);

/// In place on the left and right of the front ambience, and then of the rear ambience.
void surround3d_rear_process(surround3d_rear_state& state, std::span<float* const, 4> channels);

}  // namespace qvapo
