/*
 * Runs an upmix and then a virtualizer over each block, and drives both from one effect level.
 * Once a period, the process takes the pending parameters, whose handlers pass settings to the
 * engines or start a fade, and then steps the fade. In that order a running fade has the last word
 * on the level, even if a handler has just set it. Configuring has to come first, as it starts the
 * countdown to the next period.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Surround3d.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace qvapo {
namespace {

using namespace surround3d;
using State = surround3d_state;

constexpr std::array kRanges{kUnitRange, kUnitRange,        kUnitRange,
                             kUnitRange, kInputLayoutRange, kOutputLayoutRange};

/// The engines' levels above this move the whole image to the rear, which the effect level is not to do.
constexpr float kFullLevel = 0.6f;

constexpr float kFadeInSeconds = 1.5f;
constexpr float kFadeOutSeconds = 0.5f;
constexpr float kGlideSeconds = 1.0f;

void switchEngines(State& state, float on) {
    surround3d_upmix_set_param(state.upmix, SURROUND3D_UPMIX_ON, on);
    surround3d_virt_set_param(state.virtualizer, SURROUND3D_VIRT_ON, on);
}

// The output layout in state.format must be up to date before this call. The flag makes the
// process hand the coupling to the upmix at the end of the block.
void driveEngines(State& state, float level) {
    surround3d_upmix_set_param(state.upmix, SURROUND3D_UPMIX_LEVEL, level);
    surround3d_virt_map_param(state.virtualizer, state.coupling, state.format.outLayout, level);
    state.couplingChanged = true;
}

// ---- Fades

/// A fade that is running continues from where it is.
void startFade(State& state, float from, float to, float seconds) {
    if (from == to)
        return;
    State::level_fade& fade = state.fade;
    // During a running fade `from` is ignored, so a reversal causes no jump in level.
    if (fade.stepsLeft == 0)
        fade.ramp.current = from;
    const float frames = static_cast<float>(state.format.sampleRate) * seconds;
    // Rounded up, so that even a very short fade has a step. At 48000 Hz and a period of 256
    // frames, 1.5 s makes 72000 / 256 = 281.25, hence 282 steps.
    fade.stepsLeft =
        static_cast<uint32_t>(std::ceil(frames / static_cast<float>(surround3d_period(state.mode))));
    dsp_ramp_set_target(fade.ramp, to, fade.stepsLeft);
}

// Switching off leaves the engines running until the last step here, or the fade-out would not be
// heard. The switch is read again at that point, because a glide of the level also ends here and
// must leave them on.
void stepFade(State& state) {
    State::level_fade& fade = state.fade;
    if (fade.stepsLeft == 0)
        return;
    if (--fade.stepsLeft > 0) {
        fade.ramp.current += fade.ramp.step;
    } else {
        dsp_ramp_reset(fade.ramp);
        if (!state.params.isOn(SURROUND3D_ON))
            switchEngines(state, 0.0f);
    }
    driveEngines(state, fade.ramp.current);
}

// ---- Changes of parameters

void onSwitch(State& state) {
    if (state.params.isOn(SURROUND3D_ON)) {
        switchEngines(state, 1.0f);
        startFade(state, 0.0f, state.level, kFadeInSeconds);
    } else {
        startFade(state, state.level, 0.0f, kFadeOutSeconds);
    }
}

void onBypass(State& state) {
    // The upmix is emptied as it stops, so that it has nothing old to play when it starts again.
    if (state.params.isOn(SURROUND3D_BYPASS)) {
        // After this the upmix is given its switch, level and leveller coupling again; the layouts
        // reach it through state.format.
        surround3d_upmix_configure(state.upmix, state.format, state.mode);
        switchEngines(state, state.params[SURROUND3D_ON]);
        driveEngines(state, state.level);
        surround3d_upmix_set_param(state.upmix, SURROUND3D_UPMIX_LEVELLER_COUPLING,
                                   state.params[SURROUND3D_LEVELLER_COUPLING]);
    }
    surround3d_virt_set_param(state.virtualizer, SURROUND3D_VIRT_FOLD, state.params[SURROUND3D_BYPASS]);
}

// The default level becomes 0.6 * 0.6667 = 0.4. If the switch was turned on in the same period,
// onSwitch has already started a fade from 0, and this one only gives it the new target and a
// length of 1 s. While off there is nothing to glide, so the engines take the level at once.
void onLevel(State& state) {
    const float previous = std::exchange(state.level, kFullLevel * state.params[SURROUND3D_LEVEL]);
    if (state.params.isOn(SURROUND3D_ON))
        startFade(state, previous, state.level, kGlideSeconds);
    else
        driveEngines(state, state.level);
    state.couplingChanged = true;
}

void onLevellerCoupling(State& state) {
    surround3d_upmix_set_param(state.upmix, SURROUND3D_UPMIX_LEVELLER_COUPLING,
                               state.params[SURROUND3D_LEVELLER_COUPLING]);
}

void onInputLayout(State& state) {
    const float layout = state.params[SURROUND3D_IN_LAYOUT];
    state.format.inLayout = state.params.layoutId(SURROUND3D_IN_LAYOUT);
    surround3d_upmix_set_param(state.upmix, SURROUND3D_UPMIX_IN_LAYOUT, layout);
    surround3d_virt_set_param(state.virtualizer, SURROUND3D_VIRT_IN_LAYOUT, layout);
}

// The format is updated before driveEngines(), which maps the level for that output layout.
void onOutputLayout(State& state) {
    const float layout = state.params[SURROUND3D_OUT_LAYOUT];
    state.format.outLayout = state.params.layoutId(SURROUND3D_OUT_LAYOUT);
    surround3d_upmix_set_param(state.upmix, SURROUND3D_UPMIX_OUT_LAYOUT, layout);
    surround3d_virt_set_param(state.virtualizer, SURROUND3D_VIRT_OUT_LAYOUT, layout);
    driveEngines(state, state.level);
}

void takeParameters(State& state) {
    // In the order of surround3d_param, since the index of the parameter picks the handler.
    constexpr std::array<void (*)(State&), SURROUND3D_PARAM_COUNT> kOnChange{
        onSwitch, onBypass, onLevel, onLevellerCoupling, onInputLayout, onOutputLayout};
    for (size_t index = 0; index < kOnChange.size(); ++index) {
        if (state.params.take(index))
            kOnChange[index](state);
    }
}

// ---- One block

/// Where the output has side speakers, real or virtual, the upmix's first surround pair belongs there.
bool firstSurroundsAreSides(const State& state) {
    const uint32_t layout = state.format.outLayout;
    return state.mode == SURROUND3D_MODE_LONG && (layout <= DSP_LAYOUT_3_1 || layout >= DSP_LAYOUT_7_0);
}

/// Runs the upmix, and points the inputs of `io` at its result.
void upmix(State& state, band_table& io) {
    // Only pointers in this copy are swapped. The upmix then writes its first surround pair into
    // the memory that `io` knows as the wide sides, and `io`, left unswapped, finds each channel
    // in its proper place.
    band_table routed = io;
    if (firstSurroundsAreSides(state)) {
        std::swap(routed.output(kBL), routed.output(kWideSL));
        std::swap(routed.output(kBR), routed.output(kWideSR));
    }
    surround3d_upmix_process(state.upmix, routed);

    io.in = io.out;
    io.inAux = io.outAux;
    for (size_t band = 0; band < kUpperBands; ++band)
        std::copy_n(io.outBand[band].begin(), 2, io.inBand[band].begin());
}

}  // namespace

void surround3d_configure(State& state, const core_config& format, const surround3d_config& config) {
    assert(format.sampleRate <= kMaxSampleRate && format.inLayout < kLayoutCount &&
           format.outLayout < kLayoutCount);
    state.format = format;
    state.mode = config.mode;
    // The first block counts this down to 0 and so takes parameters at once. A 0 here would wrap
    // around, and no update would come for 2^32 blocks.
    state.blocksToUpdate = 1;

    auto& target = state.params.pending;
    target[SURROUND3D_BYPASS] = 1.0f;
    target[SURROUND3D_LEVEL] = kSurround3dDefaultLevel;
    target[SURROUND3D_IN_LAYOUT] = static_cast<float>(format.inLayout);
    target[SURROUND3D_OUT_LAYOUT] = static_cast<float>(format.outLayout);
    state.params.takeAll();
    state.level = kFullLevel * state.params[SURROUND3D_LEVEL];
    state.fade = {};

    surround3d_upmix_configure(state.upmix, format, state.mode);
    core_config upmixed = format;
    if (state.mode == SURROUND3D_MODE_LONG)
        upmixed.inLayout = DSP_LAYOUT_ELEVEN_CHANNELS;
    surround3d_virt_configure(state.virtualizer, upmixed);

    switchEngines(state, state.params[SURROUND3D_ON]);
    driveEngines(state, state.level);
    onLevellerCoupling(state);
}

core_status surround3d_set_param(State& state, uint32_t index, float value) {
    // The higher base is tested first, because these indices also lie above
    // SURROUND3D_UPMIX_PARAMS: 43 is parameter 3 of the virtualizer, 23 is parameter 3 of the
    // upmix.
    if (index >= SURROUND3D_VIRT_PARAMS)
        return surround3d_virt_set_param(state.virtualizer, index - SURROUND3D_VIRT_PARAMS, value);
    if (index >= SURROUND3D_UPMIX_PARAMS)
        return surround3d_upmix_set_param(state.upmix, index - SURROUND3D_UPMIX_PARAMS, value);
    return state.params.set(index, value, kRanges);
}

core_status surround3d_get_param(float& value, const State& state, uint32_t index) {
    // The read-only indices start at SURROUND3D_PARAM_COUNT, so they need their cases ahead of the
    // bounds check. A bad index leaves `value` as it was.
    switch (index) {
        case SURROUND3D_FRONT_GAIN:
            return surround3d_upmix_get_param(value, state.upmix, SURROUND3D_UPMIX_FRONT_GAIN);
        case SURROUND3D_SURROUND_GAIN:
            return surround3d_upmix_get_param(value, state.upmix, SURROUND3D_UPMIX_SURROUND_GAIN);
        case SURROUND3D_SETTLED: value = state.fade.stepsLeft == 0 ? 1.0f : 0.0f; return CORE_OK;
        default:
            if (index >= SURROUND3D_PARAM_COUNT)
                return CORE_BAD_INDEX;
            value = state.params[index];
            return CORE_OK;
    }
}

void surround3d_process(State& state, const band_table& io) {
    if (--state.blocksToUpdate == 0) {
        state.blocksToUpdate = surround3d_period(state.mode) / state.format.blockFrames;
        takeParameters(state);
        stepFade(state);
    }

    // A copy, so that the caller's table keeps its own pointers while the upmix redirects the
    // inputs.
    band_table wide = io;
    for (size_t channel = 0; channel < state.wideChannels.size(); ++channel)
        wide.outAux[channel] = state.wideChannels[channel].data();
    if (!state.params.isOn(SURROUND3D_BYPASS))
        upmix(state, wide);
    surround3d_virt_process(state.virtualizer, wide);

    // Sent after both engines have run, so the upmix first works with the new floor in a later
    // block.
    if (std::exchange(state.couplingChanged, false))
        surround3d_upmix_set_param(state.upmix, SURROUND3D_UPMIX_CENTRE_FLOOR, state.coupling);
}

}  // namespace qvapo
