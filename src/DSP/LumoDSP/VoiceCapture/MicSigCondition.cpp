/*
 * Filters two microphone channels block by block, applies a gain to each and can match the right
 * gain to the left. Setters write only to `pending`; at the start of a block the design step
 * copies what differs into `live` and recomputes just those filters or gains. A calibration runs
 * inside the block processing as a small state machine over `calibrationBlocks` and `ratioSum`,
 * and hands its result back through `pending`, so it takes effect with the following block.
 */
#include "DSP/LumoDSP/VoiceCapture/MicSigCondition.h"

#include <algorithm>

namespace qvapo {
namespace {

constexpr std::array<param_range, MIC_PARAM_COUNT> kRanges{
    {{0, 100}, {0, 1000}, {1000, 8000}, {-5, 5}, {-5, 5}, {0, 1}}};

constexpr float kNoLowPassFromHz = 7500;
constexpr uint32_t kMeasuredBlocks = 3;
// Lies outside the settable 0 to 1, so the next stored request differs from `live` and starts a
// new calibration, even if it has the same value as the last.
constexpr float kRequestConsumed = -1;

constexpr float kSilentSwing = 1e-5f;  // above what the filters' own offsets leave of silence
constexpr float kDeadShare = 0.01f;    // a microphone 40 dB below the other one is dead, not mismatched

void designFor(MicSigConditionState& state, uint32_t index) {
    const float value = state.live[index];
    const auto forBoth = [&](auto design) { std::ranges::for_each(state.channels, design); };
    switch (index) {
        case MIC_HIGH_PASS_1_HZ:
            return forBoth([&](auto& channel) { channel.highPass1.setHighPass(value, state.sampleRate); });
        case MIC_HIGH_PASS_2_HZ:
            return forBoth([&](auto& channel) { channel.highPass2.setHighPass(value, state.sampleRate); });
        case MIC_LOW_PASS_HZ:
            return forBoth([&](auto& channel) {
                value >= kNoLowPassFromHz ? channel.lowPass.setPassThrough()
                                          : channel.lowPass.setLowPass(value, state.sampleRate);
            });
        case MIC_LEFT_GAIN_DB: state.channels[0].gain = dsp_db_to_linear(value); break;
        case MIC_RIGHT_GAIN_DB: state.channels[1].gain = dsp_db_to_linear(value); break;
        case MIC_CALIBRATE:
            // Any change of the request value lands here, so setting it back to 0 abandons a
            // calibration under way.
            state.calibrationBlocks = 0;
            state.ratioSum = 0;
            break;
        default: break;
    }
}

void filter(MicSigConditionState::Channel& channel, float* out, const float* in, float gain, size_t n) {
    channel.highPass1.process(out, in, n);
    channel.highPass2.process(out, out, n);
    channel.lowPass.process(out, out, n);
    dsp_buffer_scale(out, out, gain, n);
}

/// From the lowest to the highest sample, zero included; 0 for an absent channel.
float swing(const float* x, size_t n) {
    if (!x)
        return 0;
    const auto [lowest, highest] = std::minmax_element(x, x + n);
    return std::max(0.0f, *highest) - std::min(0.0f, *lowest);
}

void endCalibration(MicSigConditionState& state) {
    state.calibrationBlocks = 0;
    state.live[MIC_CALIBRATE] = state.pending[MIC_CALIBRATE] = kRequestConsumed;
}

void calibrate(MicSigConditionState& state, const float* left, const float* right) {
    // The block that brings the request still has each channel's own gain, so it is not measured;
    // from the next one on both use the left gain.
    if (state.calibrationBlocks == 0) {
        state.calibrationBlocks = 1;
        return;
    }
    const float leftSwing = swing(left, state.blockFrames);
    const float rightSwing = swing(right, state.blockFrames);
    // `std::minmax` returns references here, so both swings have to be named variables that
    // outlive the pair.
    const auto [weaker, stronger] = std::minmax(leftSwing, rightSwing);
    if (stronger < kSilentSwing)
        return;  // nothing to compare yet: a stream often starts with silence
    // An absent right channel has swing 0 and ends up here: the request is consumed and the right
    // gain stays.
    if (!(weaker > kDeadShare * stronger))
        return endCalibration(state);

    state.ratioSum += leftSwing / rightSwing;
    // The count is 1, 2 and 3 in the three measured blocks; silent ones do not count. With swings
    // of 0.2 and 0.1 in each, the mean ratio is 2, so the right gain becomes the left one plus
    // about 6 dB.
    if (state.calibrationBlocks++ == kMeasuredBlocks) {
        state.pending[MIC_RIGHT_GAIN_DB] =
            dsp_linear_to_db(state.ratioSum * (1.0f / kMeasuredBlocks)) + state.live[MIC_LEFT_GAIN_DB];
        endCalibration(state);
    }
}

}  // namespace

void mic_sig_condition_init(MicSigConditionState& state, const core_config& config) {
    state = {.live = kMicConditionDefaults,
             .pending = kMicConditionDefaults,
             .sampleRate = config.sampleRate,
             .blockFrames = config.blockFrames};
    // Both arrays start out equal, so the design step would find no change; everything is designed
    // explicitly instead.
    for (uint32_t index = 0; index < MIC_PARAM_COUNT; ++index)
        designFor(state, index);
}

void mic_sig_condition_clear_history(MicSigConditionState& state) {
    for (auto& channel : state.channels) {
        channel.highPass1.clearHistory();
        channel.highPass2.clearHistory();
        channel.lowPass.clearHistory();
    }
}

core_status mic_sig_condition_set_param(MicSigConditionState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

void mic_sig_condition_design(MicSigConditionState& state) {
    for (uint32_t index = 0; index < MIC_PARAM_COUNT; ++index) {
        if (state.live[index] != state.pending[index]) {
            state.live[index] = state.pending[index];
            designFor(state, index);
        }
    }
}

void mic_sig_condition_process(MicSigConditionState& state, const band_table& io) {
    mic_sig_condition_design(state);

    auto& [left, right] = state.channels;
    float* const rightOut = io.in[1] && io.in[1] != io.in[0] ? io.out[1] : nullptr;
    const bool measuring = state.calibrationBlocks > 0;  // then both channels have the same gain
    if (io.in[0])
        filter(left, io.out[0], io.in[0], left.gain, state.blockFrames);
    if (rightOut)
        filter(right, rightOut, io.in[1], measuring ? left.gain : right.gain, state.blockFrames);

    if (state.live[MIC_CALIBRATE] > 0)
        calibrate(state, io.out[0], rightOut);
}

}  // namespace qvapo
