/*
 * Convolves the front pair with a response for each speaker and delays the other audio to match;
 * while off, it scales the pair and passes the rest on undelayed. Initialisation fixes the hop,
 * the delays and the phase between the two channels. Each block then takes over the pending
 * parameters, routes the pair's upper bands, convolves the pair and treats the other positions.
 * Both channels borrow one work spectrum in turn, which works because their block counters run
 * apart.
 */
#include "DSP/LumoDSP/EqDynamics/SpeakerEq.h"

#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

/// What the upper bands are delayed by beyond the main one.
constexpr uint32_t kExtraBandDelay = 256;

// Clears samples but leaves counters and line positions alone, so the channels keep their distance
// within the hop. With the work spectrum at zero, an inverse transform that comes due before the
// next forward one yields silence.
void forgetAudio(speaker_eq_state& s) {
    for (speaker_eq_state::channel& channel : s.channels)
        channel.input = channel.history = channel.output = {};
    s.workRe = s.workIm = {};
    s.otherDelayStorage = {};
    s.bandDelayStorage = {};
}

void takeOverParameters(speaker_eq_state& s) {
    if (s.pending == s.live)
        return;
    // While off, neither the transforms nor the delay lines run, so they still hold audio from
    // before the switch.
    if (s.live.enable == 0.0f && s.pending.enable != 0.0f)
        forgetAudio(s);
    s.live = s.pending;
    s.bypassGain = dsp_db_to_linear(s.live.levelDb);
}

void convolve(speaker_eq_state& s, size_t index, float* out, const float* in) {
    speaker_eq_state::channel& channel = s.channels[index];
    const size_t n = s.blockFrames;

    dsp_buffer_copy(&channel.input[channel.blockCounter * n], in, n);
    // The counter now names the next block to fill; when it wraps, the input holds a whole hop.
    if (++channel.blockCounter == s.blocksPerHop) {
        channel.blockCounter = 0;
        stft_process(channel.forward, channel.input.data(), s.workRe.data(), s.workIm.data());
    }
    if (channel.blockCounter == s.inversePhase) {
        vec_multiply_add_pairs(s.workRe.data(), s.workIm.data(), s.filters.responseRe[index],
                               s.filters.responseIm[index], s.filters.fftSize / 2);
        istft_process(channel.inverse, s.workRe.data(), s.workIm.data(), channel.output.data());
    }
    // The first block of a fresh inverse is played at once. With four blocks to a hop and a phase
    // of 1, the counters 1, 2, 3, 0 play blocks 0, 1, 2, 3.
    const size_t block = (channel.blockCounter + s.blocksPerHop - s.inversePhase) % s.blocksPerHop;
    dsp_buffer_copy(out, &channel.output[block * n], n);
}

}  // namespace

void speaker_eq_init(speaker_eq_state& state, const core_config& config, const speaker_eq_filters& filters) {
    // Compared before the new filters are stored. A default state has a transform size of 0 and so
    // takes the full path.
    const bool sameDelay =
        filters.fftSize == state.filters.fftSize && config.blockFrames == state.blockFrames;
    state.filters = filters;
    if (sameDelay) {  // new responses on a running stream: every line and counter goes on where it was
        takeOverParameters(state);
        return;
    }
    // Another delay: the front pair's transforms start over, so every speaker starts from silence with
    // them, and no line plays what it held for the old delay.
    forgetAudio(state);

    const uint32_t hop = filters.fftSize / 2;
    state.blockFrames = config.blockFrames;
    state.blocksPerHop = hop / config.blockFrames;
    for (speaker_eq_state::channel& channel : state.channels) {
        stft_init(channel.forward, nullptr, {.frameSize = filters.fftSize, .buffer = channel.history.data()});
        istft_init(channel.inverse, nullptr, {.frameSize = filters.fftSize});
    }

    // The channels are half a hop apart, so that neither finds the other's spectrum in the work arrays.
    state.inversePhase = state.blocksPerHop >= 4 ? 1 : 0;
    state.channels[0].blockCounter = state.inversePhase;
    // With four blocks to a hop, the first call runs the forward transform of channel 1, the
    // second its inverse, and the third and fourth do the same for channel 0.
    state.channels[1].blockCounter = state.blocksPerHop - 1;

    // With 1024 points and blocks of 128, the hop is 512 and so is the delay; with blocks of 256
    // it is 512 - 256 = 256.
    const uint32_t mainDelay = hop - (1 - state.inversePhase) * config.blockFrames;
    for (size_t i = 0; i < state.otherDelay.size(); ++i)
        dsp_delay_line_init(state.otherDelay[i], state.otherDelayStorage[i].data(), mainDelay);
    for (size_t i = 0; i < state.bandDelay.size(); ++i)
        dsp_delay_line_init(state.bandDelay[i], state.bandDelayStorage[i].data(),
                            mainDelay + kExtraBandDelay);
    takeOverParameters(state);
}

core_status speaker_eq_set_param(speaker_eq_state& state, uint32_t index, float value) {
    switch (index) {
        case SPEAKER_EQ_ENABLE: return store_param(state.pending.enable, value, kUnitRange);
        case SPEAKER_EQ_BYPASS_DB: return store_param(state.pending.levelDb, value, {-12.0f, 0.0f});
        default: return CORE_BAD_INDEX;
    }
}

void speaker_eq_process(speaker_eq_state& state, const band_table& io) {
    takeOverParameters(state);
    const bool on = state.live.enable != 0.0f;
    dsp_route_channels_gain_delay(io, on ? 1.0f : state.bypassGain, 0.0f,
                                  on ? state.bandDelay.data() : nullptr, kSpeakerEqChannels,
                                  state.blockFrames);
    for (size_t c = 0; c < kSpeakerEqChannels; ++c) {
        // A skipped channel's counter stands still, so the two keep their turns as long as they
        // come and go together.
        if (!io.in[c] || !io.out[c])
            continue;
        if (on)
            convolve(state, c, io.out[c], io.in[c]);
        else
            dsp_buffer_scale(io.out[c], io.in[c], state.bypassGain, state.blockFrames);
    }

    dsp_delay_line* const bandLines = on ? state.bandDelay.data() : nullptr;
    for (size_t c = kSpeakerEqChannels; c < kChannelPositions; ++c) {
        if (!io.in[c] || !io.out[c])
            continue;
        // The bypass level is the pair's alone, so being off means a plain copy here, and none at
        // all in place.
        if (on)
            dsp_delay_line_process(io.out[c], io.in[c], state.otherDelay[c - kSpeakerEqChannels],
                                   state.blockFrames);
        else if (io.out[c] != io.in[c])
            dsp_buffer_copy(io.out[c], io.in[c], state.blockFrames);
        dsp_route_channel_gain_delay(io, c, 1.0f, 0.0f, bandLines, state.blockFrames);
    }
}

}  // namespace qvapo
