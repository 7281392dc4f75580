#include "DSP/LumoDSP/VoiceEffects/VocalSuppressor.h"

#include <algorithm>
#include <cmath>

namespace qvapo {
namespace {

using Block = std::array<float, kVocalSuppressorBlock>;

constexpr std::array<param_range, VOCAL_PARAM_COUNT> kRanges{
    {{0, 1}, {-100, 6}, {-100, 6}, {15, 600}, {3000, 20000}, {-200, 0}, {-200, 0}, {0, 5}}};

constexpr uint32_t kEveryParam = (1u << VOCAL_PARAM_COUNT) - 1;

void takeOverParams(VocalSuppressorState& state) {
    uint32_t changedMask = 0;
    for (uint32_t index = 0; index < VOCAL_PARAM_COUNT; ++index)
        changedMask |= uint32_t{state.live[index] != state.pending[index]} << index;
    if (changedMask == 0)
        return;
    state.live = state.pending;
    vocal_suppressor_apply_params(state, changedMask);
}

bool shouldSuppress(const VocalSuppressorState& state) {
    if (state.live[VOCAL_ENABLE] < 1)
        return false;
    if (!state.readLevel)
        return true;
    float levelDb = 0;
    state.readLevel(&levelDb);
    const float onDb = state.live[VOCAL_ON_THRESHOLD_DB];
    const float holdDb = state.live[VOCAL_HOLD_THRESHOLD_DB];
    return holdDb >= onDb || levelDb > onDb || (state.active && levelDb > holdDb);
}

void keepBassAndTreble(VocalSuppressorState& state, float* out, const float* mid) {
    Block treble;
    dsp_biquad_cascade2_process(out, mid, state.lowPass.coefs, state.lowPass.history, state.blockFrames);
    dsp_biquad_cascade2_process(treble.data(), mid, state.highPass.coefs, state.highPass.history,
                                state.blockFrames);
    dsp_multiply_add_scalar(out, out, treble.data(), 1.0f, state.blockFrames);
}

void advanceRamp(VocalSuppressorState& state) {
    --state.rampBlocksLeft;
    for (auto& [target, current, step] : state.outputs) {
        if (state.rampBlocksLeft == 0)
            current = target;
        else
            dsp_accumulate_times_count(current.data(), step.data(), step.size(), state.blockFrames);
    }
}

/// The plain mix at once, from which a suppression fades in.
void settleUnsuppressed(VocalSuppressorState& state) {
    state.active = false;
    vocal_suppressor_setup_ramp(state);
    state.rampBlocksLeft = 0;
    for (auto& output : state.outputs)
        output.current = output.target;
}

}  // namespace

void vocal_suppressor_init(VocalSuppressorState& state, const core_config& format,
                           vocal_level_callback readLevel) {
    state.live = state.pending = kVocalSuppressorDefaults;
    state.sampleRate = format.sampleRate;
    state.blockFrames = std::min(format.blockFrames, kVocalSuppressorBlock);
    state.readLevel = readLevel;
    vocal_suppressor_apply_params(state, kEveryParam);
    settleUnsuppressed(state);
}

void vocal_suppressor_clear_history(VocalSuppressorState& state) {
    state.highPass.history = {};
    state.lowPass.history = {};
    settleUnsuppressed(state);
}

core_status vocal_suppressor_set_param(VocalSuppressorState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

void vocal_suppressor_apply_params(VocalSuppressorState& state, uint32_t changedMask) {
    const auto changed = [=](vocal_suppressor_param index) { return (changedMask >> index & 1) != 0; };
    const auto radians = [&](vocal_suppressor_param index) {
        return dsp_radians_per_sample(state.live[index], state.sampleRate);
    };

    if (changed(VOCAL_LOW_EDGE_HZ))
        dsp_design_butterworth4_lowpass(state.lowPass.coefs, radians(VOCAL_LOW_EDGE_HZ));
    if (changed(VOCAL_HIGH_EDGE_HZ)) {
        if (2 * state.live[VOCAL_HIGH_EDGE_HZ] < state.sampleRate)
            dsp_design_butterworth4_highpass(state.highPass.coefs, radians(VOCAL_HIGH_EDGE_HZ));
        else
            state.highPass.coefs = {};  // the stream has no treble above the edge
    }
    if (changed(VOCAL_MID_GAIN_DB) || changed(VOCAL_SIDE_GAIN_DB)) {
        state.midGain = dsp_db_to_linear(state.live[VOCAL_MID_GAIN_DB]);
        state.sideGain = dsp_db_to_linear(state.live[VOCAL_SIDE_GAIN_DB]);
    }
    if (changed(VOCAL_RAMP_SECONDS)) {
        const float blocks = std::ceil(state.sampleRate * state.live[VOCAL_RAMP_SECONDS] / state.blockFrames);
        state.rampBlocks = std::max(static_cast<uint32_t>(blocks), 1u);
    }
}

void vocal_suppressor_setup_ramp(VocalSuppressorState& state) {
    const float filtered = state.active ? 1.0f : 0.0f;
    state.outputs[0].target = {filtered, 1, 1 - filtered};
    state.outputs[1].target = {filtered, -1, 1 - filtered};

    state.rampBlocksLeft = state.rampBlocks;
    const float frames = state.blockFrames * state.rampBlocks;
    for (auto& [target, current, step] : state.outputs) {
        for (size_t i = 0; i < step.size(); ++i)
            step[i] = (target[i] - current[i]) / frames;
    }
}

void vocal_suppressor_process(VocalSuppressorState& state, const band_table& io) {
    takeOverParams(state);
    if (state.live[VOCAL_ENABLE] == 0 && !state.active)
        return;

    const size_t n = state.blockFrames;
    Block mid, side, filteredMid;
    const float midGains[] = {state.midGain, state.midGain};
    const float sideGains[] = {state.sideGain, -state.sideGain};
    dsp_mix_weighted(mid.data(), io.in.data(), midGains, 2, n);
    dsp_mix_weighted(side.data(), io.in.data(), sideGains, 2, n);
    keepBassAndTreble(state, filteredMid.data(), mid.data());

    if (shouldSuppress(state) != state.active) {
        state.active = !state.active;
        vocal_suppressor_setup_ramp(state);
    }

    const float* const parts[] = {filteredMid.data(), side.data(), mid.data()};
    for (size_t c = 0; c < state.outputs.size(); ++c) {
        const auto& output = state.outputs[c];
        if (state.rampBlocksLeft > 0)
            dsp_mix_ramped(io.out[c], parts, output.current.data(), output.step.data(), std::size(parts), n);
        else
            dsp_mix_weighted(io.out[c], parts, output.current.data(), std::size(parts), n);
    }
    if (state.rampBlocksLeft > 0)
        advanceRamp(state);
}

}  // namespace qvapo
