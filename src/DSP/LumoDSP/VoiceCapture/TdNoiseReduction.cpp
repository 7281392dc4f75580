/*
 * Wraps the spectral reducer for blocks of time samples. Each block is swapped into `samples` at
 * `filled` while the cleaned output of the hop before comes out of the same place; when the hop is
 * full, each active channel is transformed, cleaned and transformed back in place. `filled`, `re`
 * and `im` are shared by the channels, so these all advance by the same block and are cleaned one
 * after the other.
 */
#include "DSP/LumoDSP/VoiceCapture/TdNoiseReduction.h"

#include "DSP/Primitives/Fft.h"

namespace qvapo {
namespace {

void cleanHop(TdNoiseReductionState& state, TdNoiseReductionState::Channel& channel) {
    stft_process(channel.analysis, channel.samples.data(), state.re.data(), state.im.data());
    noise_reduction_process(channel.reducer, state.re.data(), state.im.data());
    istft_process(channel.synthesis, state.re.data(), state.im.data(), channel.samples.data());
}

}  // namespace

void td_noise_reduction_init(TdNoiseReductionState& state, const core_config& config, uint32_t fftSize,
                             TickClock clock) {
    dsp_fft_init_tables();
    state.layout = dsp_get_channel_layout(config.inLayout);
    state.blockFrames = config.blockFrames;
    state.hop = fftSize / 2;
    for (auto& channel : state.channels) {
        stft_init(channel.analysis, nullptr, {fftSize, &kCosineWindow1024, channel.history.data()});
        noise_reduction_init(channel.reducer, config, fftSize, clock);
        istft_init(channel.synthesis, nullptr, {fftSize, &kCosineWindow1024, channel.overlap.data()});
    }
}

core_status td_noise_reduction_set_param(TdNoiseReductionState& state, uint32_t index, float value) {
    core_status status = CORE_OK;
    for (auto& channel : state.channels)
        status = noise_reduction_set_param(channel.reducer, index, value);
    // Every channel gets the same value and the same range check, so the last status holds for
    // all.
    return status;
}

void td_noise_reduction_clear_history(TdNoiseReductionState& state) {
    for (auto& channel : state.channels) {
        channel.history.fill(0);
        channel.overlap.fill(0);
        channel.samples.fill(0);
    }
}

void td_noise_reduction_process(TdNoiseReductionState& state, const band_table& io) {
    const uint32_t n = state.blockFrames;
    NoiseReductionState& first = state.channels[0].reducer;
    noise_reduction_apply_params(first);  // the others take theirs over with their next frame
    // A value between 0 and 1 does not count as off here: it goes the delayed way, though the
    // reducer then only tracks.
    if (first.live[NR_ENABLE] == 0) {
        dsp_copy_masked_channels(io.out.data(), io.in.data(), state.layout->slotMask, kChannelPositions, n);
        dsp_route_channels_gain_delay(io, 1, 0, nullptr, kChannelPositions, n);
        return;
    }

    // With a hop of 512 and blocks of 128, the fourth block finds `filled` at 384 and completes
    // the hop.
    const bool completesHop = state.filled + n >= state.hop;
    for (size_t c = 0; c < kChannelPositions; ++c) {
        if (!state.layout->hasSlot(c) || !io.in[c] || !io.out[c])
            continue;
        dsp_block_delay_swap(io.out[c], io.in[c], &state.channels[c].samples[state.filled], n);
        if (completesHop)
            cleanHop(state, state.channels[c]);
    }
    state.filled = completesHop ? 0 : state.filled + n;
    dsp_route_channels_gain_delay(io, 0, 0, nullptr, kChannelPositions, n);
}

}  // namespace qvapo
