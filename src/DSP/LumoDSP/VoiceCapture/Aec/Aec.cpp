/*
 * Removes the loudspeaker echo from each microphone, one hop at a time. The delayed references
 * pass through the adaptive filters to give an echo estimate, which is subtracted from the
 * microphone's previous hop, and the remaining error then updates the filters. Every second hop
 * completes a frame, which goes through noise reduction, post-filter and gate to the output
 * spectrum. The microphones take turns with the same scratch buffers in the state, so the steps
 * for one must finish, in order, before the next begins.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/Aec.h"

#include "DSP/LumoDSP/VoiceCapture/Aec/AecAdaptation.h"
#include "DSP/Primitives/Fft.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

constexpr uint32_t kHopsBetweenMoves = 2;

bool isOn(const AecState& state, aec_param param) { return state.live[param] != 0; }

/// Returns whether a delay moved.
bool trackDelays(AecState& state) {
    // The tracker is called last, so it can move a delay only when tracking is on and the wait is
    // over. After a move in hop 10, the count is 1 in hop 11 and 2 in hop 12, where the next move
    // may come.
    if (!isOn(state, AEC_DELAY_TRACKING) || state.hopsSinceMove < kHopsBetweenMoves ||
        !aec_delay_track(state))
        return false;
    state.hopsSinceMove = 0;
    return true;
}

void analyseReference(AecState& state, AecReference& reference, const float* in) {
    float* const delayed = state.hopSamples.data();
    aec_ring_push_pull(delayed, in, reference.delayLine, state.hop());
    stft_analyze_frame(reference.analysis, delayed, reference.spectrum.re.data(),
                       reference.spectrum.im.data());
}

/// The references through the filters of one microphone, into `echoSpectrum`.
void filterReferences(AecState& state, const AecMicrophone& microphone) {
    for (size_t r = 0; r < state.referenceCount; ++r) {
        const AecSpectrum& reference = state.references[r].spectrum;
        const AecSpectrum& filter = microphone.paths[r].filter;
        // The first reference overwrites the sum and the others add to it, so echoSpectrum needs
        // no clearing as long as there is at least one reference.
        const auto multiply = r == 0 ? vec_complex_multiply : vec_complex_multiply_accumulate;
        multiply(state.echoSpectrum.re.data(), state.echoSpectrum.im.data(), reference.re.data(),
                 reference.im.data(), filter.re.data(), filter.im.data(), state.bins());
    }
}

/// Writes the previous hop without its echo to `out`, and the error of both hops to `gradient`.
void subtractEcho(AecState& state, AecMicrophone& microphone, float* out) {
    const size_t hop = state.hop();
    float* const echo = state.hopSamples.data();
    float* const gradient = state.gradient.data();
    // Synthesis works on a copy, because adapt and finishFrame still need echoSpectrum afterwards.
    state.work = state.echoSpectrum;
    const auto synthesise = state.mode == AecMode::Flushing ? aec_frame_flush : aec_frame_process;
    synthesise(microphone.synthesis, state.work, echo, gradient);

    // The ring's read position lies one hop behind the newest input. From there, this takes one
    // hop and the line below takes two, the previous and the current.
    aec_ring_diff_scale(out, echo, microphone.recent, -1.0f, hop);
    aec_ring_diff_scale(gradient, gradient, microphone.recent, 1.0f, 2 * hop);
    if (isOn(state, AEC_RESIDUAL_SUPPRESSION)) {
        // The ring's first half is the previous hop and the current one in turn; for a level either will do.
        aec_level_track(microphone.residual, microphone.recent.samples.data(), echo, hop);
        // Unlike a logical or, this makes the call even when the flag is already set, so the
        // residual state of every microphone is kept up to date.
        state.suppressing |= aec_residual_duck(microphone.residual, out, microphone.speechEnergy, hop);
    }
    // This replaces the cleaned hop with the microphone's own signal. It has to come before the
    // read position moves.
    if (state.mode == AecMode::Passing)
        aec_ring_read(out, microphone.recent, hop);
    // Two hops were read but only one is used up; the current hop is the previous one next time.
    microphone.recent.read = microphone.recent.moved(microphone.recent.read, static_cast<ptrdiff_t>(hop));
}

void adapt(AecState& state, size_t c, const float* in) {
    const size_t hop = state.hop();
    float* const re = state.work.re.data();
    float* const im = state.work.im.data();
    const AecEnergies coherentEcho = aec_coherent_energies(state, c, state.echoSpectrum);
    // state.work holds the microphone's spectrum just until the double-talk detector has read it,
    // and then takes the error.
    stft_analyze_frame(state.microphones[c].analysis, in, re, im);
    aec_double_talk_detect(state, c, state.work, coherentEcho);

    // The error is known only for the newer half of the frame, which comes first.
    dsp_deinterleave_complex(re, im, state.gradient.data(), 2 * hop);
    // The error fills only the first hop of each array. Without the clearing, the rest would still
    // hold the microphone's spectrum and leak into the transform.
    dsp_buffer_clear(re + hop, hop);
    dsp_buffer_clear(im + hop, hop);
    dsp_rfft_forward(re, im, re, im, nullptr, state.fftSize);
    aec_filter_update(state, c, state.work);
}

/// From two cleaned hops to the output spectrum.
void finishFrame(AecState& state, size_t c, float* re, float* im) {
    AecMicrophone& microphone = state.microphones[c];
    const bool cancelling = state.mode != AecMode::Passing;
    stft_process(microphone.outputAnalysis, microphone.cleaned.data(), re, im);
    noise_reduction_process(microphone.noiseReduction, re, im);

    aec_postfilter_set_param(microphone.postFilter, AEC_PF_DOUBLE_TALK, microphone.doubleTalkInFrame ? 1 : 0);
    aec_postfilter_set_param(microphone.postFilter, AEC_PF_ENABLE,
                             cancelling && isOn(state, AEC_POST_FILTER) ? 1 : 0);
    aec_postfilter_process(microphone.postFilter, re, im, state.echoSpectrum);

    if (isOn(state, AEC_RESIDUAL_SUPPRESSION)) {
        state.suppressing |= aec_suppress_gate_update(microphone.residual);
        // The gate is updated in every mode but applied only while cancelling.
        if (cancelling)
            vec_scale_copy_pair(re, im, re, im, microphone.residual.gateGain, state.bins());
    }
    // This comes last, so the stages above keep running on the microphone's signal while the
    // reference is heard.
    if (state.live[AEC_MODE] == AEC_MODE_MONITOR) {
        const AecSpectrum& reference = state.references[c].spectrum;
        vec_copy_pair(re, im, reference.re.data(), reference.im.data(), state.bins());
    }
}

void processHop(AecState& state, const band_table& io, size_t offset) {
    const bool moved = trackDelays(state);
    for (size_t r = 0; r < state.referenceCount; ++r)
        analyseReference(state, state.references[r], io.inAux[r] + offset);

    // bins() spans two hops. With a hop of 128, offset 128 gives 128 here and ends the frame that
    // began at 0, and offset 256 starts the next.
    const size_t inFrame = offset % state.bins();
    const bool endsFrame = inFrame != 0;
    for (size_t c = 0; c < state.microphoneCount(); ++c) {
        AecMicrophone& microphone = state.microphones[c];
        aec_ring_write(microphone.recent, io.in[c] + offset, state.hop());
        filterReferences(state, microphone);
        subtractEcho(state, microphone, microphone.cleaned.data() + inFrame);
        adapt(state, c, io.in[c] + offset);
        if (isOn(state, AEC_DELAY_TRACKING) && !moved)
            aec_lag_estimate(state, c);

        // The first hop of a frame sets the flag afresh and the second can only add to it, so
        // double talk in either hop counts for the whole frame.
        microphone.doubleTalkInFrame = microphone.doubleTalk || (endsFrame && microphone.doubleTalkInFrame);
        if (endsFrame)
            finishFrame(state, c, io.out[c] + offset - inFrame, io.outAux[c] + offset - inFrame);
    }
    state.hopsSinceMove = std::min(state.hopsSinceMove + 1, kHopsBetweenMoves);
    // Flushing lasts a single hop, and ends only after every microphone has been through it.
    if (state.mode == AecMode::Flushing)
        state.mode = AecMode::Passing;
}

}  // namespace

void aec_process(AecState& state, const band_table& io) {
    aec_apply_params(state);
    state.suppressing = false;
    // Only whole frames are taken, so each call starts with the first hop of a frame.
    const size_t frames = state.blockFrames - state.blockFrames % state.bins();
    for (size_t offset = 0; offset < frames; offset += state.hop())
        processHop(state, io, offset);
}

}  // namespace qvapo
