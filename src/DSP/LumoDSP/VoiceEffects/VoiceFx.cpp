#include "DSP/LumoDSP/VoiceEffects/VoiceFx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/LumoDSP/VoiceEffects/Intonation.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

constexpr std::array<param_range, VOICE_FX_PARAM_COUNT> kRanges{{
    {0, 1},
    {200, 800},
    {800, 1800},
    {1600, 2750},
    {0.25f, 4},
    {0.4f, 2},
    {-1, 5},
    {0, 0.2f},
    {0, 0.4f},
    {0, 1},
    {0, 1},
    {0, 4},
}};

constexpr std::array<float, VOICE_FX_PARAM_COUNT> kDefaults{
    0, kNaturalFormantsHz[0], kNaturalFormantsHz[1], kNaturalFormantsHz[2], 1, 1, 1, 0, 0, 0, 0, 1.05f};

constexpr float kQuiverHz = 6;
constexpr float kContourPerQuiver = 0.3f;
constexpr float kOverlapGain = 0.5f;  // sine windows that overlap by three quarters add up to 2

// A voice becomes a low one at 190 Hz, and stays so up to 210 Hz.
constexpr float kLowVoiceHz = 190;
constexpr float kLowVoiceHysteresisHz = 20;
constexpr float kLowVoiceSalience = 7.5f;

/// Moves the phase on and returns the factor for a swing of that depth.
float modulate(float& phase, float step, float depth) {
    phase += step;
    if (phase > 1)
        phase -= 2;
    return 1 + depth * static_cast<float>(std::sin(std::numbers::pi * phase));
}

void detectLowVoice(VoiceFxState& state) {
    if (state.live[VOICE_FX_LOW_VOICE_SWITCH] == 0 || !(state.pitch.salience > kLowVoiceSalience))
        return;
    const float hzPerBin = state.sampleRate / state.frameSize;
    state.smoothedPitchHz = 0.02f * hzPerBin * state.pitch.current + 0.98f * state.smoothedPitchHz;
    state.lowVoice = state.smoothedPitchHz <= kLowVoiceHz + (state.lowVoice ? kLowVoiceHysteresisHz : 0);
}

void morphHop(VoiceFxState& state, const float* in, float* out) {
    const auto [re, im] = state.config.spectrum;
    stft_analyze_frame(state.analysis, in, re, im);
    voice_fx_process_frame(state, {re, im}, {re, im});
    stft_synthesize_frame(state.synthesis, re, im, out);
    dsp_buffer_scale(out, out, kOverlapGain, state.hop);
}

void morphHopOverDry(VoiceFxState& state, const float* in, float* out, float* dry) {
    dsp_buffer_copy(dry, in, state.hop);
    morphHop(state, in, out);
    dsp_multiply_add_scalar(out, out, dry, state.live[VOICE_FX_DRY_LEVEL], state.hop);
}

}  // namespace

void voice_fx_init(VoiceFxState& state, const core_config& format, const VoiceFxConfig& config) {
    const uint32_t frameSize = voice_fx_frame_size(format.sampleRate);
    state.config = config;
    state.blockFrames = format.blockFrames;
    state.fill = 0;
    state.analysisRing.fill(0);
    state.synthesisRing.fill(0);
    stft_frame_init(state.analysis, state.workRe.data(),
                    {frameSize, config.analysisWindow, state.analysisRing.data()});
    istft_frame_init(state.synthesis, state.workRe.data(),
                     {frameSize, config.synthesisWindow, state.synthesisRing.data()});
    voice_fx_init_state(state, format, kVoiceFxHopsPerFrame, frameSize);
}

void voice_fx_init_state(VoiceFxState& state, const core_config& format, uint32_t hopsPerFrame,
                         uint32_t frameSize) {
    state.sampleRate = format.sampleRate;
    state.frameSize = frameSize;
    state.bins = frameSize / 2;
    state.hop = hopsPerFrame > 2 ? frameSize / 4 : frameSize / 2;

    state.warp = FormantWarp(frameSize / state.sampleRate);
    voice_fx_init_pitch(state);
    state.quiverStep = 2 * kQuiverHz * state.hop / state.sampleRate;
    state.quiverPhase = state.contourPhase = 0;
    state.sourceClock = state.targetClock = 0;
    state.smoothedPitchHz = kLowVoiceHz + kLowVoiceHysteresisHz;
    state.lowVoice = false;

    // Every live value differs from its pending one, so that the update takes them all.
    state.pending = kDefaults;
    std::ranges::transform(kDefaults, state.live.begin(), [](float value) { return value + 1; });
    voice_fx_update_params(state);
}

void voice_fx_clear_history(VoiceFxState& state) {
    state.analysisRing.fill(0);
    state.synthesisRing.fill(0);
}

core_status voice_fx_set_param(VoiceFxState& state, uint32_t index, float value) {
    return voice_fx_store_param(state, index, value);
}

core_status voice_fx_store_param(VoiceFxState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

void voice_fx_update_params(VoiceFxState& state) {
    auto& pending = state.pending;
    if (state.live == pending)
        return;

    const float lowVoiceSwitch = pending[VOICE_FX_LOW_VOICE_SWITCH];
    if (lowVoiceSwitch != state.live[VOICE_FX_LOW_VOICE_SWITCH] && lowVoiceSwitch > 0) {
        pending[VOICE_FX_LOW_VOICE_FACTOR] =
            std::max(pending[VOICE_FX_LOW_VOICE_FACTOR], kRanges[VOICE_FX_PITCH_FACTOR].min);
    }
    state.live = pending;

    const auto binOf = [&](voice_fx_param formant) {
        return state.frameSize * state.live[formant] / state.sampleRate;
    };
    state.warp.setTargets(
        {binOf(VOICE_FX_FORMANT_1_HZ), binOf(VOICE_FX_FORMANT_2_HZ), binOf(VOICE_FX_FORMANT_3_HZ)});
}

void voice_fx_process(VoiceFxState& state, const band_table& io) {
    state.fill += state.blockFrames;
    if (state.fill < state.hop)
        return;
    state.fill -= state.hop;

    voice_fx_update_params(state);
    const float* in = io.in[state.config.channel];
    float* out = io.out[state.config.channel];
    if (state.live[VOICE_FX_ENABLE] == 0)
        dsp_buffer_copy(out, in, state.hop);
    else if (state.live[VOICE_FX_DRY_LEVEL] > 0)
        morphHopOverDry(state, in, out, io.out[1]);
    else
        morphHop(state, in, out);
}

void voice_fx_process_frame(VoiceFxState& state, VoiceFxInputSpectrum in, VoiceFxSpectrum out) {
    voice_fx_update_params(state);
    if (state.live[VOICE_FX_ENABLE] == 0) {
        vec_copy_pair(out.re, out.im, in.re, in.im, state.bins);
        state.pitch.current = 0;
        return;
    }

    voice_fx_estimate_pitch(in, state);
    const VoiceFxFactors factors = voice_fx_pitch_factors(state);
    if (out.re == in.re || out.im == in.im) {
        vec_copy_pair(state.workRe.data(), state.workIm.data(), in.re, in.im, state.bins);
        in = {state.workRe.data(), state.workIm.data()};
    }
    voice_fx_shift_harmonics(out, in, state, factors);
    detectLowVoice(state);
}

VoiceFxFactors voice_fx_pitch_factors(VoiceFxState& state) {
    const auto& live = state.live;
    const bool lowVoice = live[VOICE_FX_LOW_VOICE_SWITCH] != 0 && state.lowVoice;
    float factor = live[lowVoice ? VOICE_FX_LOW_VOICE_FACTOR : VOICE_FX_PITCH_FACTOR];
    factor *= intonationRatio(state.pitch.current, state.pitch.average, live[VOICE_FX_VARIABILITY]);
    factor *= modulate(state.quiverPhase, state.quiverStep, live[VOICE_FX_QUIVER_DEPTH]);
    factor *=
        modulate(state.contourPhase, kContourPerQuiver * state.quiverStep, live[VOICE_FX_CONTOUR_DEPTH]);
    return {factor, live[VOICE_FX_ENVELOPE_FACTOR]};
}

void voice_fx_window_spectrum(VoiceFxSpectrum spectrum, const dsp_window& window, size_t n, size_t stride) {
    const float scale = 2.0f / n;
    for (size_t k = 0; k < n / 2; ++k) {
        const float weight = scale * window.table[window.length / 2 - k * stride];
        spectrum.re[k] *= weight;
        spectrum.im[k] *= weight;
    }
}

}  // namespace qvapo
