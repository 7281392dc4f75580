#include "DSP/LumoDSP/EqDynamics/Calibrator.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "DSP/Primitives/Speakers.h"

namespace qvapo {
namespace {

constexpr float kDefaultGlideSeconds = 0.01f;
constexpr float kDefaultOutputTrimDb = -3.0f;

dsp_biquad_coefs centerPeak(uint32_t sampleRate) {
    switch (sampleRate) {
        case 44100: return {1.957787f, -0.95931274f, 1.0124605f, -1.957787f, 0.94685227f};
        case 88200: return {1.9790637f, -0.9794491f, 1.0062938f, -1.9790637f, 0.9731554f};
        case 96000: return {1.980772f, -0.9810976f, 1.0057889f, -1.980772f, 0.9753087f};
        case 176400: return {1.989575f, -0.98967195f, 1.003163f, -1.989575f, 0.98650897f};
        case 192000: return {1.9904218f, -0.99050355f, 1.0029083f, -1.9904218f, 0.98759526f};
        default: return {1.9612652f, -0.96255517f, 1.0114675f, -1.9612652f, 0.9510877f};  // 48 kHz
    }
}

bool isPerPosition(uint32_t index, calibrator_param first) {
    return index >= first && index < first + kChannelPositions;
}

param_range rangeOf(uint32_t index) {
    if (index == CALIBRATOR_MASTER_LEVEL_DB || isPerPosition(index, CALIBRATOR_LEVEL_DB))
        return {-200.0f, 9.0f};
    if (isPerPosition(index, CALIBRATOR_TRIM_DB))
        return {-20.0f, 20.0f};
    if (isPerPosition(index, CALIBRATOR_DELAY_SECONDS))
        return {0.0f, 0.015f};
    if (index == CALIBRATOR_GLIDE_SECONDS)
        return {0.0f, 0.5f};
    if (index == CALIBRATOR_OUTPUT_TRIM_DB)
        return {-12.0f, 0.0f};
    return {0.0f, 1.0f};
}

void calibrator_set_center_filter(calibrator_state& s, uint32_t glideFrames) {
    const dsp_biquad_coefs target =
        s.live[CALIBRATOR_CENTER_FILTER] != 0.0f ? centerPeak(s.sampleRate) : dsp_biquad_coefs{.b0 = 1.0f};
    if (glideFrames == 0)
        s.centerEq = target;
    else
        dsp_biquad_ramp_step(s.centerEqStep, target, s.centerEq, 1.0f / static_cast<float>(glideFrames));
    s.centerEqGlideCount = glideFrames;
}

void calibrator_set_gain_ramp(calibrator_state& s, uint32_t glideFrames) {
    for (size_t p = 0; p < kChannelPositions; ++p) {
        const float sign = 1.0f - 2.0f * s.live[CALIBRATOR_POLARITY + p];
        const float db = s.live[CALIBRATOR_LEVEL_DB + p] + s.live[CALIBRATOR_OUTPUT_TRIM_DB] +
                         s.live[CALIBRATOR_TRIM_DB + p];
        dsp_ramp_set_target(s.gains[p], sign * (1.0f - s.live[CALIBRATOR_MUTE]) * dsp_db_to_linear(db),
                            glideFrames);
    }
    s.gainGlideCount = glideFrames;
}

void setGlideTime(calibrator_state& s) {
    const float blocks = s.live[CALIBRATOR_GLIDE_SECONDS] / static_cast<float>(s.blockFrames) *
                         static_cast<float>(s.sampleRate);
    s.glideBlocks = std::max(static_cast<uint32_t>(std::floor(blocks + 0.5f)), 1u);
}

/// The first `keep` samples stay; whatever else the line now takes in is old or another speaker's.
void resize(dsp_delay_line& line, size_t length, size_t keep) {
    if (length > keep)
        dsp_buffer_clear(line.base + keep, length - keep);
    line.length = length;
    line.cursor = std::min(line.cursor, line.base + length - 1);
}

void assignDelays(calibrator_state& s) {
    const auto delays = std::span(s.live).subspan(CALIBRATOR_DELAY_SECONDS, kChannelPositions);
    const float earliest = std::ranges::min(delays);
    dsp_delay_line* next = s.delayLines.data();
    for (size_t p = 0; p < kChannelPositions; ++p) {
        const auto frames = static_cast<size_t>(static_cast<float>(s.sampleRate) * (delays[p] - earliest));
        dsp_delay_line* const line = frames > 0 ? next++ : nullptr;
        if (line) {
            resize(*line, std::min(frames, calibrator_state::kLongestDelay),
                   s.positionDelay[p] == line ? line->length : 0);
        }
        s.positionDelay[p] = line;
    }
}

void calibrator_update(calibrator_state& s) {
    bool gainsDue = false;
    bool delaysDue = false;
    for (uint32_t index = 0; index < CALIBRATOR_PARAM_COUNT; ++index) {
        if (s.live[index] == s.pending[index])
            continue;
        s.live[index] = s.pending[index];
        if (index == CALIBRATOR_CENTER_FILTER)
            calibrator_set_center_filter(s, s.glideBlocks * s.blockFrames);
        else if (index == CALIBRATOR_GLIDE_SECONDS)
            setGlideTime(s);
        else if (isPerPosition(index, CALIBRATOR_DELAY_SECONDS))
            delaysDue = true;
        else if (index != CALIBRATOR_MASTER_LEVEL_DB)
            gainsDue = true;
    }
    if (gainsDue)
        calibrator_set_gain_ramp(s, s.glideBlocks * s.blockFrames);
    if (delaysDue)
        assignDelays(s);
}

void calibrator_delay_gain(float* out, const float* in, dsp_delay_line* line, dsp_ramp& gain, size_t n) {
    if (line) {
        dsp_delay_line_process(out, in, *line, n);
        in = out;
    }
    gain.current = dsp_scale_or_ramp(out, in, gain.current, gain.step, n);
}

void filterCenter(calibrator_state& s, float* samples) {
    if (s.centerEqGlideCount == 0) {
        dsp_biquad_process(samples, samples, s.centerEq, s.centerEqState, s.blockFrames);
        return;
    }
    dsp_biquad_process_ramped(samples, samples, s.centerEq, s.centerEqStep, s.centerEqState, s.blockFrames);
    if (s.centerEqGlideCount > s.blockFrames) {
        s.centerEqGlideCount -= s.blockFrames;
        dsp_biquad_ramp_advance(s.centerEq, s.centerEqStep, s.blockFrames);
    } else {
        calibrator_set_center_filter(s, 0);
    }
}

}  // namespace

void calibrator_init(calibrator_state& state, const core_config& config) {
    state.sampleRate = config.sampleRate;
    state.blockFrames = config.blockFrames;
    state.layout = *dsp_get_channel_layout(config.outLayout);
    state.pending[CALIBRATOR_GLIDE_SECONDS] = kDefaultGlideSeconds;
    state.pending[CALIBRATOR_OUTPUT_TRIM_DB] = kDefaultOutputTrimDb;
    state.live = state.pending;

    setGlideTime(state);
    calibrator_set_center_filter(state, 0);
    calibrator_set_gain_ramp(state, 0);
    for (size_t i = 0; i < calibrator_state::kDelayLines; ++i)
        dsp_delay_line_init(state.delayLines[i], state.delayStorage[i].data(), 0);
    assignDelays(state);
}

core_status calibrator_set_param(calibrator_state& state, uint32_t index, float value) {
    if (index == CALIBRATOR_SETTLED || index >= CALIBRATOR_PARAM_COUNT)
        return CORE_BAD_INDEX;
    const core_status status = store_param(state.pending[index], value, rangeOf(index));
    if (status == CORE_OK && index == CALIBRATOR_MASTER_LEVEL_DB)
        std::fill_n(&state.pending[CALIBRATOR_LEVEL_DB], kChannelPositions, value);
    return status;
}

core_status calibrator_get_param(float& value, const calibrator_state& state, uint32_t index) {
    if (index >= CALIBRATOR_PARAM_COUNT)
        return CORE_BAD_INDEX;
    value = index == CALIBRATOR_SETTLED ? static_cast<float>(state.gainGlideCount == 0) : state.live[index];
    return CORE_OK;
}

void calibrator_process(calibrator_state& state, const band_table& io) {
    calibrator_update(state);
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (!state.layout.hasSlot(p) || !io.in[p] || !io.out[p])
            continue;
        calibrator_delay_gain(io.out[p], io.in[p], state.positionDelay[p], state.gains[p], state.blockFrames);
        if (p == kFrontCentre)
            filterCenter(state, io.out[p]);
    }

    if (state.gainGlideCount > state.blockFrames)
        state.gainGlideCount -= state.blockFrames;
    else if (state.gainGlideCount > 0)
        calibrator_set_gain_ramp(state, 0);
}

void calibrator_clear_delay(calibrator_state& state) {
    std::ranges::for_each(state.delayLines, dsp_delay_line_clear);
    state.centerEqState = {};
}

}  // namespace qvapo
