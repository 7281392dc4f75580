#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/Spatial/VirtualBass.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

/// Switches run from 0 to 1, and any value but 0 is on.
enum bass_mgmt_param : uint32_t {
    BASS_MGMT_LAYOUT,  ///< the channel layout, 0 to 12
    BASS_MGMT_SMALL,   ///< the first of eight switches: the speaker at that position cannot play bass
    BASS_MGMT_ENABLE = BASS_MGMT_SMALL + kChannelPositions,
    BASS_MGMT_CROSSOVER_HZ,    ///< 10 to 1000
    BASS_MGMT_FULL_LEVEL,      ///< switch: the LFE output gets its bass without headroom
    BASS_MGMT_VIRTUAL_ENABLE,  ///< switch; only a layout without LFE has virtual bass
    BASS_MGMT_VIRTUAL_LEVEL,   ///< 0 to 1
    BASS_MGMT_VIRTUAL_HZ,      ///< clamped to 32 to 800
    BASS_MGMT_PARAM_COUNT
};

/// Takes the bass out of the small speakers and sends it, with the LFE input, to the LFE output or else to
/// the front pair, which may also get virtual bass. New filter designs are reached by a glide of about 10 ms.
struct bass_mgmt_state {
    using parameters = std::array<float, BASS_MGMT_PARAM_COUNT>;
    parameters live{};
    parameters pending{};  ///< taken over at the next block

    const dsp_channel_layout* layout = nullptr;
    float radiansPerHz = 0;
    uint32_t blockFrames = 0;

    GlidingBiquad highpass;  ///< second order, for each small speaker
    GlidingBiquad lowpass;   ///< twice, for the collected bass
    std::array<dsp_biquad_state, kChannelPositions> highpassStates;
    dsp_biquad2_state lowpassStates;
    VirtualBass virtualBass;

    std::array<bool, kChannelPositions> redirected{};
    std::array<float, kChannelPositions> sumGains{};
    bool lowpassOn = false;

    uint32_t glideBlocks = 0;
    uint32_t virtualBlocksLeft = 0;  ///< the virtual bass glides first, and the crossover after it
    uint32_t crossoverBlocksLeft = 0;
};

/// Takes the output layout, the rate and the block length (at most 128) from `config`. The switches and the
/// filter histories are kept, so that a running stream can change its layout.
void bass_mgmt_init(bass_mgmt_state& state, const core_config& config);

/// Sets every filter history to silence, so that what played before is not heard again. Designs, glides,
/// switches and the virtual bass's level control are kept.
void bass_mgmt_clear_history(bass_mgmt_state& state);

core_status bass_mgmt_set_param(bass_mgmt_state& state, uint32_t index, float value);

/// One block. Absent channels are skipped.
void bass_mgmt_process(bass_mgmt_state& state, const band_table& io);

}  // namespace qvapo
