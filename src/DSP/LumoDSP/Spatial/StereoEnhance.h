#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/Float4.h"

namespace qvapo {

/// Each runs from 0 to 1.
enum stereo_enhance_param : uint32_t {
    STEREO_ENHANCE_ENABLE,          ///< at 0 the audio is copied
    STEREO_ENHANCE_HF_BOOST,        ///< the weight of a copy high-passed at 600 Hz
    STEREO_ENHANCE_BINAURAL_LEVEL,  ///< the weight of presence and cross-feed
    STEREO_ENHANCE_ORIG_LEVEL,      ///< the weight of the widened signal itself
    STEREO_ENHANCE_PARAM_COUNT
};

using stereo_enhance_params = std::array<float, STEREO_ENHANCE_PARAM_COUNT>;
inline constexpr stereo_enhance_params kStereoEnhanceDefaults{0.0f, 0.8f, 0.4f, 0.6f};
inline constexpr param_range kStereoEnhanceRange{0.0f, 1.0f};

/// Widens stereo. It raises the treble and, in a band, the side signal; then it mixes the result with a
/// presence-filtered copy and with a late, dull copy of the other channel. All filters but the high-pass are
/// fixed, so their frequencies follow the sample rate.
/// The delay lines point into the state: do not move it after initialisation.
struct stereo_enhance_state {
    static constexpr size_t kMaxBlockFrames = 128;
    static constexpr size_t kCrossfeedDelayFrames = 23;

    struct history {
        Float4 x1{}, x2{}, y1{}, y2{};
    };

    stereo_enhance_params params{};
    uint32_t blockFrames = 0;
    dsp_biquad_coefs highpass;
    history widening;  ///< lanes: left treble, right treble, mid band, side band
    history binaural;  ///< lanes: left presence, right presence, into left, into right
    std::array<dsp_delay_line, 2> delay{};
    std::array<std::array<float, kCrossfeedDelayFrames>, 2> delayStore{};
};

/// Takes the rate and the block length (at most 128) from `config`, and sets the levels to their defaults.
/// The switch and the filter histories are kept.
void stereo_enhance_init(stereo_enhance_state& state, const core_config& config);

/// Sets the filter histories and the cross-feed delay to silence. The levels and the switch are kept.
void stereo_enhance_clear_history(stereo_enhance_state& state);

/// Takes effect at the next block.
core_status stereo_enhance_set_param(stereo_enhance_state& state, uint32_t index, float value);

/// One block of the front pair, which must be there. The LFE and the pair's upper bands are copied.
void stereo_enhance_process(stereo_enhance_state& state, const band_table& io);

}  // namespace qvapo
