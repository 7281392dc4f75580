/*
 * Collects blocks of two microphones until they fill a hop, filters both in the frequency domain,
 * sums them, and plays the summed hop out block by block. micbeam_init() must come first, since it
 * sets the sizes and ties each analysis to its history inside the state. One counter,
 * gatheredFrames, serves both as the write position in the gathered hops and as the read position
 * in the beam.
 */
#include "DSP/LumoDSP/VoiceCapture/MicBeam.h"

#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

void formBeam(MicBeamState& state) {
    for (uint32_t m = 0; m < kMicBeamMicrophones; ++m) {
        MicBeamState::Microphone& microphone = state.microphones[m];
        auto& [re, im] = microphone.spectrum;
        const MicBeamSpectrum& weights = (*state.weights)[m];
        stft_process(microphone.analysis, microphone.gathered.data(), re.data(), im.data());
        vec_multiply_add_pairs(re.data(), im.data(), weights.re.data(), weights.im.data(), state.hop);
    }
    auto& [re, im] = state.microphones[0].spectrum;
    const MicBeamSpectrum& other = state.microphones[1].spectrum;
    vec_mix_two_by_two(re.data(), im.data(), re.data(), im.data(), other.re.data(), other.im.data(), 1, 1,
                       state.hop);
    istft_process(state.synthesis, re.data(), im.data(), state.beam.data());
}

}  // namespace

void micbeam_init(MicBeamState& state, const core_config& config, const MicBeamParams& params) {
    const dsp_channel_layout* layout = dsp_get_channel_layout(config.inLayout);
    state = {.channels = layout ? layout->channels : 0,
             .blockFrames = config.blockFrames,
             .hop = params.fftSize / 2,
             .weights = params.weights};
    // Comes after the assignment above, which would otherwise wipe out the pointers to
    // previousHop.
    for (MicBeamState::Microphone& microphone : state.microphones)
        stft_init(microphone.analysis, nullptr, {params.fftSize, nullptr, microphone.previousHop.data()});
    istft_init(state.synthesis, nullptr, {params.fftSize});
}

// gatheredFrames stays, so the blocks keep their place within the hop.
void micbeam_clear_history(MicBeamState& state) {
    for (MicBeamState::Microphone& microphone : state.microphones) {
        microphone.gathered.fill(0);
        microphone.previousHop.fill(0);
    }
    state.beam.fill(0);
}

core_status micbeam_set_param(MicBeamState& state, uint32_t index, float value) {
    return index == MICBEAM_ENABLE ? store_param(state.pendingEnable, value, kUnitRange) : CORE_BAD_INDEX;
}

void micbeam_process(MicBeamState& state, const band_table& io) {
    state.enabled = state.pendingEnable >= 1;
    if (!state.enabled || state.channels < kMicBeamMicrophones || !io.in[0] || !io.in[1]) {
        for (uint32_t c = 0; c < state.channels; ++c)
            dsp_buffer_copy(io.output(c), io.input(c), state.blockFrames);
        return;
    }

    for (uint32_t m = 0; m < kMicBeamMicrophones; ++m)
        dsp_buffer_copy(&state.microphones[m].gathered[state.gatheredFrames], io.in[m], state.blockFrames);
    state.gatheredFrames += state.blockFrames;
    if (state.gatheredFrames >= state.hop) {
        state.gatheredFrames = 0;
        formBeam(state);
    }
    // The counter has already advanced, so the beam lags its input by a hop less one block. With a
    // hop of 512 and blocks of 128, samples 0 to 127 arrive with the first block and leave with
    // the fourth, 384 samples later.
    dsp_buffer_copy(io.out[0], &state.beam[state.gatheredFrames], state.blockFrames);
    dsp_buffer_clear(io.out[1], state.blockFrames);
}

}  // namespace qvapo
