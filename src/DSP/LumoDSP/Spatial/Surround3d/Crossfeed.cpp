/*
 * Adds to each of two channels a delayed, attenuated and shelf-filtered copy of the other.
 * Processing first takes over the pending parameters, then fills both paths from the still
 * untouched channels, and only then adds the paths crosswise in place. A gain change glides over
 * whole blocks, while a delay change restarts the delay lines from silence. The on switch is
 * merely stored, so the caller decides whether to process at all.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Crossfeed.h"

namespace qvapo {
namespace {

constexpr std::array<param_range, SURROUND3D_XFEED_PARAM_COUNT> kRanges{
    {kUnitRange, {-200.0f, 0.0f}, {0.0f, 0.6f}}};

constexpr double kShelfHz = 2500;
constexpr double kShelfDb = 3;
constexpr size_t kRampsPerSecond = 100;

void surround3d_xfeed_set_delays(surround3d_xfeed_state& state) {
    // Rounds down to whole frames: 0.3 ms at 48000 Hz is 14.4, so 14. The limit of 0.6 ms gives
    // 28, which fits the 29 frames of the line. A delay of 0 ms still becomes one frame.
    const float frames =
        static_cast<float>(state.sampleRate) * state.params[SURROUND3D_XFEED_DELAY_MS] * 0.001f;
    for (surround3d_xfeed_state::path& path : state.paths)
        path.delay.reset(std::max<size_t>(static_cast<size_t>(frames), 1));
}

void aimGain(surround3d_xfeed_state& state, size_t frames) {
    state.rampFramesLeft = frames;
    dsp_ramp_set_target(state.gain, dsp_db_to_linear(state.params[SURROUND3D_XFEED_GAIN_DB]), frames);
}

// Moves the gain on by the block just processed. The countdown is unsigned, so it must be a
// multiple of the block length or it would wrap past zero.
void advanceGain(surround3d_xfeed_state& state) {
    if (state.rampFramesLeft == 0)
        return;
    state.rampFramesLeft -= state.blockFrames;
    state.gain.current += state.gain.step * static_cast<float>(state.blockFrames);
    if (state.rampFramesLeft == 0)
        dsp_ramp_reset(state.gain);
}

}  // namespace

void surround3d_xfeed_init(surround3d_xfeed_state& state, const core_config& format) {
    state.blockFrames = format.blockFrames;
    state.sampleRate = format.sampleRate;
    const size_t divisor = kRampsPerSecond * state.blockFrames;
    // Ten milliseconds rounded up to whole blocks: at 48000 Hz with blocks of 128, 3.75 blocks
    // become 4, or 512 frames.
    state.rampFrames = state.blockFrames * std::max<size_t>((format.sampleRate + divisor - 1) / divisor, 1);

    state.params.pending = {0.0f, -12.0f, 0.3f};
    state.params.takeAll();
    dsp_design_high_shelf(state.shelf, dsp_radians_per_sample(kShelfHz, format.sampleRate), 1.0, kShelfDb);
    for (surround3d_xfeed_state::path& path : state.paths)
        path.shelf = {};
    aimGain(state, 0);
    surround3d_xfeed_set_delays(state);
}

core_status surround3d_xfeed_set_param(surround3d_xfeed_state& state, uint32_t index, float value) {
    return state.params.set(index, value, kRanges);
}

void surround3d_xfeed_update(surround3d_xfeed_state& state) {
    state.params.take(SURROUND3D_XFEED_ON);
    if (state.params.take(SURROUND3D_XFEED_GAIN_DB))
        aimGain(state, state.rampFrames);
    if (state.params.take(SURROUND3D_XFEED_DELAY_MS))
        surround3d_xfeed_set_delays(state);
}

void surround3d_xfeed_process(surround3d_xfeed_state& state, const std::array<float*, 2>& channels) {
    surround3d_xfeed_update(state);
    const size_t n = state.blockFrames;
    for (size_t side = 0; side < 2; ++side) {
        surround3d_xfeed_state::path& path = state.paths[side];
        float* const samples = path.samples.data();
        dsp_delay_gain_ramp(samples, channels[side], path.delay.line, state.gain.current, state.gain.step, n);
        dsp_biquad_process(samples, samples, state.shelf, path.shelf, n);
    }
    // A second loop, because adding within the first would feed the left channel's crossfeed back
    // into the right path.
    for (size_t side = 0; side < 2; ++side)
        dsp_multiply_add_scalar(channels[side], channels[side], state.paths[1 - side].samples.data(), 1.0f,
                                n);
    advanceGain(state);
}

}  // namespace qvapo
