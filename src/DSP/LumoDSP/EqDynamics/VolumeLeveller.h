#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/LevellerGain.h"
#include "DSP/LumoDSP/EqDynamics/LevellerRates.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Core.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {

/// Parameters run from 0 to 1 unless a range is given.
enum volume_leveller_param : uint32_t {
    LEVELLER_ENABLE,
    LEVELLER_CENTRE_ENABLE,
    LEVELLER_STRENGTH,
    LEVELLER_CENTRE_AMOUNT,
    LEVELLER_VARIANT,             ///< 0 to 2: one of the variants below
    LEVELLER_EXTERNAL_ENABLE,     ///< more boost as the external level rises; not in the firm mode
    LEVELLER_EXTERNAL_OFFSET_DB,  ///< -40 to 40
    LEVELLER_EXTERNAL_LEVEL_DB,   ///< -100 to 0
    LEVELLER_FREEZE,              ///< holds the level trackers
    LEVELLER_METER_ENABLE,
    LEVELLER_SAMPLE_RATE,       ///< 16000 to 48000; only the rate given at initialisation has an effect
    LEVELLER_AGC_TARGET_DB,     ///< -100 to -6
    LEVELLER_AGC_MAX_BOOST_DB,  ///< 0 to 30
    LEVELLER_AGC_MAX_CUT_DB,    ///< 0 to 30
    LEVELLER_AGC_BOOST_RATIO,
    LEVELLER_AGC_CUT_RATIO,
    LEVELLER_AGC_MAKEUP_DB,  ///< 0 to 20
    LEVELLER_AGC_FAST_RECOVERY,
    LEVELLER_SPARE_A,  ///< 1 to 40000; stored only
    LEVELLER_SPARE_B,
    LEVELLER_PARAM_COUNT,

    // The rest can only be read.
    LEVELLER_PENDING = LEVELLER_PARAM_COUNT,  ///< plus a parameter's index: the value last set
    LEVELLER_REFERENCE_DB = LEVELLER_PENDING + LEVELLER_PARAM_COUNT,
    LEVELLER_MODE,
    LEVELLER_FORCE_LAYOUT,
    LEVELLER_CENTRE_SPLIT,
    LEVELLER_HAS_FREEZE_CALLBACK,
    LEVELLER_HAS_LEVEL_CALLBACK,
    LEVELLER_BLOCK_FRAMES,
    LEVELLER_CENTRE_PRESENT,    ///< in the layout
    LEVELLER_CENTRE_AVAILABLE,  ///< in the last block
    LEVELLER_DELAY_BASE,
    LEVELLER_STRENGTH_FACTOR,  ///< 0 to 1: how far centre emphasis is engaged
    LEVELLER_PEAK_METER,       ///< the highest power since the last reading
};

/// Any variant but the plain one levels at full strength.
inline constexpr float kLevellerVariantPlain = 0.0f;
inline constexpr float kLevellerVariantLoud = 1.0f;   ///< 4 dB more
inline constexpr float kLevellerVariantQuiet = 2.0f;  ///< 9 dB less, with bass and treble raised

inline constexpr float kLevellerDefaultStrength = 0.74f;

struct volume_leveller_config {
    /// Called once per analysis period with a live parameter, which it may overwrite.
    using callback = void (*)(float* parameter);

    float referenceDb = 0.0f;  ///< shifts every threshold
    volume_leveller_mode mode = LEVELLER_MODE_GENTLE;
    bool forceLayout = false;  ///< a layout that gets no centre added becomes the right channel alone
    bool centreSplit = false;  ///< centre emphasis lowers the other channels only at amounts above 0.5
    callback freezeCallback = nullptr;  ///< firm mode: receives LEVELLER_FREEZE
    callback levelCallback = nullptr;   ///< other modes: receives LEVELLER_EXTERNAL_LEVEL_DB
};

/// Evens out the loudness of a group of channels, and can raise their centre against the rest.
///
/// Loudness is measured in periods of 64 samples (32 at 24 kHz and below). Each period's gain is ramped
/// in over audio that is delayed by a period and a half. The upper bands of a split stream are not
/// measured, but get the same delay and gains. The delay lines point into the state: do not move it after
/// initialisation.
struct volume_leveller_state {
    static constexpr uint32_t kMaxBlockFrames = 1024;
    static constexpr uint32_t kMaxSubBlocks = 32;
    static constexpr uint32_t kMaxDelayFrames = 128;

    using parameters = std::array<float, LEVELLER_PARAM_COUNT>;
    using delay_store = std::array<float, kMaxDelayFrames>;

    /// The main path scales every channel; while it is active, the centre path takes over the centre.
    struct gain_path {
        bool active = false;
        float gain = 1.0f;
        float step = 0.0f;
        std::array<float, kMaxSubBlocks> power{};
        std::array<float, kMaxSubBlocks> target{};
    };

    parameters live{};
    parameters pending{};  ///< taken over when a period starts
    volume_leveller_config config;

    const dsp_channel_layout* layout = nullptr;
    const leveller_rate* rate = nullptr;
    uint32_t upperBands = 0;
    uint32_t blockFrames = 0;
    uint32_t subBlockFrames = 0;  ///< a period, or the whole block if that is shorter
    uint32_t subBlocks = 0;
    uint32_t periodFrames = 0;  ///< gathered so far, where a period takes several blocks

    bool levellingActive = false;
    bool centreActive = false;
    bool centreAvailable = false;

    float gainDb = 0.0f;
    leveller_curve curve;
    leveller_tracker tracker;
    leveller_agc agc;
    leveller_centre centre;
    struct {
        float levelDb = 0.0f;
        float riseCoef = 0.0f;
        float fallCoef = 0.0f;
    } external;
    float peakMeter = 0.0f;

    gain_path mainPath;
    gain_path centrePath;

    std::array<dsp_biquad_state, kChannelPositions> preFilter{};
    std::array<dsp_biquad_state, kChannelPositions> outputFilter{};
    std::array<dsp_delay_line, kChannelPositions> delay{};
    std::array<dsp_delay_line, kChannelPositions * kUpperBands> bandDelay{};
    std::array<delay_store, kChannelPositions> delayStore{};
    std::array<delay_store, kChannelPositions * kUpperBands> bandDelayStore{};
};

/// Starts afresh, with default parameters, from the output layout, rate, block length and upper bands of
/// `format`. A block is half a period or a whole number of periods, and at most 1024 frames.
void volume_leveller_init(volume_leveller_state& state, const core_config& format,
                          const volume_leveller_config& config);

core_status volume_leveller_set_param(volume_leveller_state& state, uint32_t index, float value);

/// Counts and flags come as floats too. Reading the peak meter restarts it.
core_status volume_leveller_get_param(float& value, volume_leveller_state& state, uint32_t index);

/// Levels one block. Positions that lack an input or an output are skipped.
void volume_leveller_process(volume_leveller_state& state, const band_table& io);

/// Forgets the audio that it holds: what waits in the look-ahead, and the history of the quiet variant's
/// contour. What it has measured stays.
void volume_leveller_clear_audio(volume_leveller_state& state);

}  // namespace qvapo
