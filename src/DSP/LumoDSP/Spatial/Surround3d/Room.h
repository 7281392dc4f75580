#pragma once

#include "DSP/LumoDSP/Spatial/DelayAllpass.h"
#include "DSP/LumoDSP/Spatial/Surround3d/Common.h"
#include "DSP/Primitives/Biquad.h"

namespace qvapo {

inline constexpr uint32_t SURROUND3D_ROOM_IN_LAYOUT = 0;  ///< the only parameter; 1 to 17
inline constexpr param_range kSurround3dWideLayoutRange{DSP_LAYOUT_STEREO_ALT, DSP_LAYOUT_ELEVEN_CHANNELS};

struct surround3d_room_tuning;

/// The first 13 ms of a small room, which take headphone sound out of the head: eight reflections for each
/// ear, dulled and smeared. Processing thread.
struct surround3d_room_state {
    static constexpr size_t kLongestDelay = 611;

    struct channel {
        surround3d::History<kLongestDelay> history;
        dsp_biquad_state tone;
        DelayAllpass<256> allpass;
    };

    surround3d::Params<1> params;
    size_t blockFrames = 0;
    const surround3d_room_tuning* tuning = nullptr;
    std::array<channel, 2> channels{};
};

void surround3d_room_init(surround3d_room_state& state, const core_config& format);
void surround3d_room_reset(surround3d_room_state& state);

/// Takes effect at the next surround3d_room_update().
core_status surround3d_room_set_param(surround3d_room_state& state, uint32_t index, float value);
void surround3d_room_update(surround3d_room_state& state);

/// Writes the room's answer to the inputs of `io`, without the direct sound.
void surround3d_room_process(surround3d_room_state& state, const band_table& io,
                             const std::array<float*, 2>& out);

}  // namespace qvapo
