/*
 * Mutes the background in a spectrum by comparing a smoothed band level with a threshold. Each hop
 * first takes over the parameters, then follows the level, then decides on muting with the
 * threshold that the previous hop left, and only then lets the chosen mode set a new one, because
 * the adaptive mode needs to know whether this hop is muted. The first channel's level decides for
 * all channels. A threshold of 0 keeps the signal open, as no level lies below it.
 */
#include "DSP/LumoDSP/VoiceCapture/VoiceActivity.h"

#include <algorithm>
#include <cmath>

#include "DSP/LumoDSP/VoiceCapture/VoiceFraming.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Kernels.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

constexpr std::array<param_range, VAD_PARAM_COUNT> kRanges{
    {{0, 1}, {0, 2}, {0.1f, 10}, {0, 4}, {0, 2}, {0, 2}, {0, 3}, {0, 2}}};

/// By voice, environment and microphone.
constexpr float VAD_PRESET_THRESHOLDS[3][3][4] = {
    {{0.5f, 0.46f, 0.06f, 0.386f}, {0.443f, 0.39f, 0.05f, 0.329f}, {0.386f, 0.32f, 0.04f, 0.271f}},
    {{0.443f, 0.39f, 0.05f, 0.329f}, {0.386f, 0.32f, 0.04f, 0.271f}, {0.329f, 0.25f, 0.03f, 0.214f}},
    {{0.386f, 0.32f, 0.04f, 0.271f}, {0.329f, 0.25f, 0.03f, 0.214f}, {0.271f, 0.17f, 0.02f, 0.157f}}};

/// By microphone: how far the threshold stays above a very quiet background.
constexpr float VAD_MIC_MARGINS[4] = {0.05f, 0.05f, 0.01f, 0.05f};
constexpr float kFullMargin = 0.05f;

constexpr float kMutedLevel = 0.0005f;
constexpr float kUpdateSeconds = 0.2f;
constexpr float kUpdatesPerSecond = 5;

VadSlopes slopes(float upMs, float downMs, float rate) {
    return {dsp_rise_time_to_coef(upMs, rate), dsp_rise_time_to_coef(downMs, rate)};
}

size_t presetIndex(const VadState& state, vad_param index) { return static_cast<size_t>(state.live[index]); }

float bandLevel(const VadState& state, const float* re, const float* im) {
    const uint32_t width = state.endBin - state.firstBin;
    const float energy = vec_sum_of_squares(re + state.firstBin, im + state.firstBin, width);
    return std::sqrt(energy / static_cast<float>(width)) * state.levelScale;
}

void followLevel(VadState& state, float level) {
    state.fastSlopes.follow(state.fastLevel, level);
    state.slowSlopes.follow(state.slowLevel, level);
    state.floorSlopes.follow(state.noiseFloor, level);
    // Aims at a muted level of 0.0005: a level of 0.05 asks for a gain of 0.01. The gain is
    // followed while the signal is open too, so muting does not start from a stale value.
    state.gainSlopes.follow(state.gain, level < kMutedLevel ? 1.0f : kMutedLevel / level);
}

void decideMute(VadState& state) {
    if (state.threshold <= state.fastLevel) {
        state.muted = false;
        state.secondsToMute = state.live[VAD_MUTE_ON_DELAY];
    } else if (state.secondsToMute > 0) {
        // With 0.064 s left and hops of 0.032 s, two hops run it down and the third mutes. A
        // single loud hop reloads the full delay.
        state.secondsToMute -= state.hopSeconds;
    } else {
        state.muted = true;
    }
}

/// The background's peak with a margin that grows from the microphone's own to the full one.
float aboveBackground(const VadState& state, float peak) {
    const float least = VAD_MIC_MARGINS[presetIndex(state, VAD_PRESET_MICROPHONE)];
    // With a least margin of 0.01, a peak of 0.0505 is half-way, so the margin is 0.03 and the
    // result 0.0805. From a peak of 0.1 up the full 0.05 applies.
    return peak + (least + (std::clamp(peak, 0.001f, 0.1f) - 0.001f) / 0.099f * (kFullMargin - least));
}

/// While the talker speaks, the threshold drifts towards the level, but never below where speech began.
void adaptWhileOpen(VadState& state) {
    // The first update after opening: the threshold is still the one that the speech crossed, and
    // becomes the lower limit.
    if (state.mutedAtLastUpdate)
        state.heldThreshold = state.threshold;
    state.openThresholdSlopes.follow(state.threshold, std::max(state.slowLevel + 0.02f, state.heldThreshold));
}

/// In a pause, it stays just above the background's recent peaks.
void adaptWhileMuted(VadState& state) {
    if (!state.mutedAtLastUpdate) {
        // The earlier peaks are the talker's.
        state.peaks.fill(std::max(0.0f, std::min(state.periodPeak, state.threshold)));
        // Set at once rather than followed, since the threshold may have drifted up with the
        // speech.
        state.threshold = aboveBackground(state, state.peaks.front());
    }
    state.mutedThresholdSlopes.follow(state.threshold, aboveBackground(state, std::ranges::max(state.peaks)));
}

/// Collects the level's peaks and moves the threshold five times a second.
void vad_update(VadState& state) {
    state.periodPeak = std::max(state.periodPeak, state.fastLevel);
    state.secondsSinceUpdate += state.hopSeconds;
    if (state.secondsSinceUpdate < kUpdateSeconds)
        return;
    // Starts from 0 without a remainder, so a period is a whole number of hops: with hops of 0.032
    // s it is 7 of them, 0.224 s.
    state.secondsSinceUpdate = 0;
    state.peaks[state.peakIndex] = state.periodPeak;
    state.peakIndex = (state.peakIndex + 1) % state.peaks.size();

    if (state.live[VAD_THRESHOLD_MODE] == kVadCalibrated) {
        state.threshold = std::ranges::max(state.peaks) + kFullMargin;
    } else {
        state.muted ? adaptWhileMuted(state) : adaptWhileOpen(state);
        state.mutedAtLastUpdate = state.muted;
    }
    state.periodPeak = 0;
}

void calibrate(VadState& state) {
    // Once the time is up, the threshold stays as the calibration left it.
    if (state.calibrationSeconds <= 0)
        return;
    state.calibrationSeconds = std::max(state.calibrationSeconds - state.hopSeconds, 0.0f);
    vad_update(state);
    if (state.calibrationSeconds > 0)
        return;
    state.calibration = state.threshold < 0.001f ? VadCalibration::TooQuiet : VadCalibration::Good;
    // A peak of 0.46 plus the margin of 0.05 gives 0.51, which is rejected; the threshold 0 then
    // keeps the signal open.
    if (state.threshold >= 0.5f) {
        state.calibration = VadCalibration::TooLoud;
        state.threshold = 0;
    }
}

void chooseThreshold(VadState& state) {
    const float mode = state.live[VAD_THRESHOLD_MODE];
    if (mode == kVadAdaptive)
        vad_update(state);
    else if (mode == kVadCalibrated)
        calibrate(state);
    else if (mode == kVadPreset)
        state.threshold = VAD_PRESET_THRESHOLDS[presetIndex(state, VAD_PRESET_VOICE)][presetIndex(
            state, VAD_PRESET_ENVIRONMENT)][presetIndex(state, VAD_PRESET_MICROPHONE)];
    else if (mode == kVadFixed)
        state.threshold = state.live[VAD_MUTE_ON_PRESET_LEVEL];
    else
        state.threshold = state.live[VAD_MUTE_ON_SENSE] + state.noiseFloor;
}

}  // namespace

void vad_init(VadState& state, const core_config& config, uint32_t fftSize) {
    auto parameters = kVadDefaults;
    // Read before the state is overwritten, so that the switch survives while the rest returns to
    // the defaults.
    parameters[VAD_ENABLE] = state.pending[VAD_ENABLE];
    // Keeps a pointer: `config` must outlive the state, and its layout is read again with each
    // hop.
    state = {.live = parameters, .pending = parameters, .config = &config};
    state.secondsToMute = parameters[VAD_MUTE_ON_DELAY];
    vad_apply_params(state);

    const auto rate = static_cast<float>(config.sampleRate);
    const auto size = static_cast<float>(fftSize);
    state.bins = fftSize / 2;
    // The band is bins `firstBin` to `endBin` - 1: at 48 kHz with 1024 samples, 5 to 170.
    state.firstBin = nearestBin(250, config.sampleRate, fftSize);
    state.endBin = nearestBin(8000, config.sampleRate, fftSize);
    // Makes levels comparable between formats: 8 kHz with 1024 samples gives 1, 48 kHz with 1024
    // gives 1 / sqrt(6), about 0.41.
    state.levelScale = 1 / std::sqrt(rate * size / (8000 * 1024));
    state.hopSeconds = 0.5f * size / rate;

    const float frameRate = 2 * rate / size;
    state.floorSlopes = slopes(10000, 50, frameRate);
    state.fastSlopes = slopes(16, 16, frameRate);
    state.slowSlopes = slopes(200, 200, frameRate);
    state.gainSlopes = slopes(2000, 200, frameRate);
    // These two run at the update rate instead of the frame rate, as only `vad_update` leads to
    // them.
    state.mutedThresholdSlopes = slopes(1, 2000, kUpdatesPerSecond);
    state.openThresholdSlopes = slopes(2000, 2000, kUpdatesPerSecond);
}

core_status vad_set_param(VadState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

core_status vad_get_param(float& value, const VadState& state, uint32_t index) {
    if (index >= VAD_PARAM_COUNT)
        return CORE_BAD_INDEX;
    value = state.live[index];
    return CORE_OK;
}

void vad_apply_params(VadState& state) {
    state.channels = state.config->inLayout == DSP_LAYOUT_TWO_CHANNELS ? 2 : 1;

    // Has to be worked out before `live` is overwritten below.
    const bool switched = state.pending[VAD_ENABLE] != state.live[VAD_ENABLE];
    if (switched || state.pending[VAD_MUTE_ON_DELAY] != state.live[VAD_MUTE_ON_DELAY])
        state.secondsToMute = state.pending[VAD_MUTE_ON_DELAY];
    if (switched) {
        state.noiseFloor = state.fastLevel = state.threshold = 0;
        state.muted = false;
    }
    state.live = state.pending;
}

void vad_process(VadState& state, const band_table& io) {
    vad_apply_params(state);
    if (state.live[VAD_ENABLE] == 0)
        return;

    followLevel(state, bandLevel(state, io.in[0], io.inAux[0]));
    decideMute(state);
    chooseThreshold(state);
    if (state.muted)
        for (uint32_t c = 0; c < state.channels; ++c)
            vec_scale_copy_pair(io.out[c], io.outAux[c], io.in[c], io.inAux[c], state.gain, state.bins);
}

void vad_start_calibration(VadState& state) {
    state.calibrationSeconds = 3;
    state.calibration = VadCalibration::Running;
    // Leaves the signal open until the first update sets a threshold.
    state.threshold = 0;
    state.peaks.fill(0);
}

}  // namespace qvapo
