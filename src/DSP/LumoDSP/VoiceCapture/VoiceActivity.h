#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

enum vad_param : uint32_t {
    VAD_ENABLE,
    VAD_MUTE_ON_SENSE,  ///< the threshold's height above the noise floor
    VAD_MUTE_ON_DELAY,  ///< seconds below the threshold before muting
    VAD_THRESHOLD_MODE,
    VAD_PRESET_VOICE,
    VAD_PRESET_ENVIRONMENT,
    VAD_PRESET_MICROPHONE,
    VAD_MUTE_ON_PRESET_LEVEL,  ///< the fixed threshold
    VAD_PARAM_COUNT
};

inline constexpr std::array<float, VAD_PARAM_COUNT> kVadDefaults{0, 0.5f, 1, 3, 2, 2, 2, 0.5f};

// The threshold modes. A value between two of them counts as kVadAboveFloor.
inline constexpr float kVadCalibrated = 0;
inline constexpr float kVadPreset = 1;
inline constexpr float kVadAboveFloor = 2;
inline constexpr float kVadAdaptive = 3;
inline constexpr float kVadFixed = 4;

enum class VadCalibration { Good = 0, Running = 1, TooQuiet = -1, TooLoud = -2 };

/// A one-pole smoother with one speed upwards and another downwards.
struct VadSlopes {
    float up = 0;
    float down = 0;

    void follow(float& value, float target) const {
        value += (target > value ? up : down) * (target - value);
    }
};

/// Judges from the level of the first channel between 250 Hz and 8 kHz whether the talker is silent,
/// and meanwhile turns the spectrum down to a faint, constant level. It knows levels only: in adaptive
/// mode any steady sound ends up muted.
///
/// One thread at a time. Allocates nothing.
struct VadState {
    std::array<float, VAD_PARAM_COUNT> live{};
    std::array<float, VAD_PARAM_COUNT> pending{};
    const core_config* config = nullptr;  ///< its input layout may change between frames
    uint32_t channels = 0;

    uint32_t bins = 0;
    uint32_t firstBin = 0;
    uint32_t endBin = 0;
    float levelScale = 0;  ///< makes the level of a sound independent of rate and frame size
    float hopSeconds = 0;
    VadSlopes floorSlopes, fastSlopes, slowSlopes, gainSlopes;
    VadSlopes mutedThresholdSlopes, openThresholdSlopes;

    float noiseFloor = 0;
    float fastLevel = 0;
    float slowLevel = 0;
    float gain = 0;  ///< applied while muted
    bool muted = false;
    float secondsToMute = 0;

    float threshold = 0;
    float heldThreshold = 0.5f;  ///< the threshold at which the talker last began
    bool mutedAtLastUpdate = false;
    float secondsSinceUpdate = 0;
    float periodPeak = 0;  ///< of the fast level, since the last update of the threshold
    std::array<float, 8> peaks{};
    uint32_t peakIndex = 0;

    float calibrationSeconds = 0;  ///< left to run
    VadCalibration calibration = VadCalibration::Good;
};

/// Starts afresh with the default parameters; only the switch stays. `config` must outlive the state.
void vad_init(VadState& state, const core_config& config, uint32_t fftSize);

/// Takes effect with the next frame.
core_status vad_set_param(VadState& state, uint32_t index, float value);

/// The value in force.
core_status vad_get_param(float& value, const VadState& state, uint32_t index);

/// Takes the pending parameters and the channel layout over now.
void vad_apply_params(VadState& state);

/// One frame of split half-spectra. The outputs are written only while muted, so work in place.
void vad_process(VadState& state, const band_table& io);

/// In the mode kVadCalibrated, sets the threshold just above what the next three seconds end with.
void vad_start_calibration(VadState& state);

}  // namespace qvapo
