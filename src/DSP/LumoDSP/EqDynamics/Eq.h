#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/EqDesign.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

inline constexpr uint32_t kEqBands = 10;

/// One value for each band.
using eq_band_values = std::array<float, kEqBands>;

/// Octave bands, and the width of an octave over its centre.
inline constexpr eq_band_values kEqOctaveCentresHz{31.25f,  62.5f,   125.0f,  250.0f,  500.0f,
                                                   1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
inline constexpr float kEqOctaveWidth = 0.707f;
inline constexpr eq_band_values kEqOctaveWidthsHz = [] {
    eq_band_values widths = kEqOctaveCentresHz;
    for (float& width : widths)
        width *= kEqOctaveWidth;
    return widths;
}();

/// Those of a band are the index of band 0 plus its number.
enum eq_param : uint32_t {
    EQ_ENABLE,                              ///< 0 to 1
    EQ_PREAMP_DB,                           ///< -12 to 12
    EQ_GAIN_DB,                             ///< -48 to 48
    EQ_CENTRE_HZ = EQ_GAIN_DB + kEqBands,   ///< 20 to half the rate, and at most 24000
    EQ_WIDTH_HZ = EQ_CENTRE_HZ + kEqBands,  ///< 1 to 12000; the graphic type has none
    EQ_LAYOUT = EQ_WIDTH_HZ + kEqBands,     ///< the channel layout
    EQ_PARAM_COUNT
};

enum eq_type : uint32_t {
    EQ_TYPE_PARAMETRIC,  ///< peaks between a low and a high shelf
    EQ_TYPE_GRAPHIC,  ///< the same, with widths that follow from the gains, and gains corrected for overlap
    EQ_TYPE_PEAKS,    ///< no shelves
};

struct eq_config_word {
    eq_type type = EQ_TYPE_PARAMETRIC;
    uint32_t bands = kEqBands;     ///< 1 to 10
    bool channelOverride = false;  ///< position 1 only, whatever the layout
};

/// An equaliser of up to ten second-order sections, the same for every channel of a layout.
///
/// A change is designed, which for the graphic type takes nine blocks; then one section after the other
/// glides to its new design in about 10 ms. Further changes wait until that is over. Upper bands are scaled
/// by the gain at the top of the main one, so that the level does not jump where a stream was split.
struct eq_state {
    static constexpr uint32_t kNoGlide = kEqBands + 1;
    static constexpr dsp_biquad_coefs kPassThrough{.b0 = 1.0f};

    std::array<float, EQ_PARAM_COUNT> live{};
    std::array<float, EQ_PARAM_COUNT> pending{};
    bool designIsStale = false;  ///< the live values have not been designed for the present format

    eq_config_word configWord;
    float nyquist = 0.0f;
    float omegaPerHz = 0.0f;
    uint32_t blockFrames = 0;
    dsp_channel_layout layoutDescriptor{};

    std::array<dsp_biquad_coefs, kEqBands> current{};
    std::array<dsp_biquad_coefs, kEqBands> target{};
    dsp_biquad_coefs band0Design = kPassThrough;  ///< without the preamp, which rides on its numerator
    float preampGain = 1.0f;
    std::array<eq_geometry, kEqBands> geometry{};

    eq_band_values solverGains{};
    uint32_t solverPhase = 0;  ///< the next step; 0 while idle

    dsp_biquad_coefs step;  ///< per sample, of the section that glides
    float stepScale = 0.0f;
    uint32_t glideBlocks = 0;
    uint32_t glideLeft = 0;
    uint32_t glideBand = kNoGlide;  ///< the band count stands for the gain of the upper bands

    uint32_t upperBands = 0;
    float upperGain = 0.0f;
    float upperGainTarget = 0.0f;
    float upperGainStep = 0.0f;

    std::array<dsp_biquad_state, kChannelPositions * kEqBands> history{};  ///< position x bands + band
};

/// Takes the output layout, the rate, the block length and the upper bands from `config`, and lays the
/// bands out in octaves down from 16 kHz or half the rate. Gains, preamp, switch and histories are kept.
void eq_init(eq_state& state, const core_config& config, const eq_config_word& configWord);

/// The value takes effect in a later eq_process(). No centre is in range before eq_init().
core_status eq_set_param(eq_state& state, uint32_t index, float value);

/// Equalises one block. Positions that lack an input or an output are skipped.
void eq_process(eq_state& state, const band_table& io);

/// Sets every section's history to 0, so that what played before is not heard again. Designs, gains and
/// glides are kept.
void eq_clear_history(eq_state& state);

/// Sets denormal history to 0. Only a section that glides through silence can leave any.
void eq_flush_denormals(eq_state& state);

}  // namespace qvapo
