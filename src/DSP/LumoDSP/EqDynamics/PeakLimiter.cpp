/*
 * Limits the channels of a layout with one gain that they all share. Each block takes over the
 * pending parameters, measures the inputs, turns their peaks into gain points when a reduction is
 * due or still releasing, then delays every connected channel and scales those in the layout. The
 * delay runs whether or not there is a gain, so the latency stays constant. Initialisation has to
 * come first, since it sets the segment length and attaches the delay lines.
 */
#include "DSP/LumoDSP/EqDynamics/PeakLimiter.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <utility>

#include "DSP/Primitives/ChannelLayout.h"

namespace qvapo {
namespace {

constexpr param_range kLayoutRange{0.0f, 12.0f};

// Every length is a multiple of four, as the four-lane loops of the stages need. The limits are
// inclusive: 48000 Hz still gets 8, 88200 Hz gets 16.
uint32_t segmentFramesAt(uint32_t sampleRate) {
    if (sampleRate > 96000)
        return peak_limiter_state::kLongestSegmentFrames;
    if (sampleRate > 48000)
        return 16;
    return sampleRate > 24000 ? 8 : 4;
}

/// The inputs that take part; null at every other position.
ChannelSet limitedInputs(const peak_limiter_state& state, const band_table& io) {
    const dsp_channel_layout& layout = *dsp_get_channel_layout(static_cast<uint32_t>(state.live.layout));
    ChannelSet inputs{};
    for (size_t p = 0; p < kChannelPositions; ++p) {
        // A position without an output is left out of the detection too, so that a channel nobody
        // hears cannot pull down the common gain.
        if (layout.hasSlot(p) && io.out[p])
            inputs[p] = io.in[p];
    }
    return inputs;
}

/// Finds the look-ahead peaks and returns whether the block needs a gain.
bool detectPeaks(peak_limiter_state& state, const ChannelSet& inputs, std::span<float> peaks) {
    if (state.live.enable != 0.0f) {
        limiter_segment_peaks(peaks, inputs, state.gain.segmentFrames);
        // The look-ahead has to stand first: it records the peaks as a side effect, and the short
        // circuit would skip it during a release. When both are false, the points still hold peaks
        // and must not be applied.
        return limiter_look_ahead(state.gain, peaks) || state.gain.reducing();
    }
    if (!state.gain.reducing())
        return false;
    // Switched off in the middle of a reduction: with no peaks in sight it releases as usual.
    std::ranges::fill(peaks, 0.0f);
    state.gain.peakHistory = {};
    return true;
}

}  // namespace

void peak_limiter_init(peak_limiter_state& state, const core_config& config) {
    const uint32_t segmentFrames = segmentFramesAt(config.sampleRate);
    // The points array sets the upper limit: at 48 kHz, 1024 frames make 1024 / 8 = 128 points.
    assert(config.blockFrames > 0 && config.blockFrames % segmentFrames == 0 &&
           config.blockFrames <= kLimiterMaxPoints * segmentFrames);

    state.live = state.pending = {.enable = 1.0f, .layout = static_cast<float>(config.outLayout)};
    state.blockFrames = config.blockFrames;
    // This sets the segment length from which delayFrames() is computed below.
    limiter_gain_init(state.gain, static_cast<float>(config.sampleRate), segmentFrames);
    // Every position gets its line, because the layout can change without another initialisation.
    for (size_t p = 0; p < kChannelPositions; ++p)
        dsp_delay_line_init(state.delay[p], state.delayStore[p].data(), state.gain.delayFrames());
}

void peak_limiter_process(peak_limiter_state& state, const band_table& io) {
    state.live = state.pending;
    state.minGainDb = std::min(state.minGainDb, state.gain.lastGainDb);

    std::array<float, kLimiterMaxPoints> storage;
    const std::span points(storage.data(), state.blockFrames / state.gain.segmentFrames);
    const ChannelSet inputs = limitedInputs(state, io);
    // Taken now because limiter_peaks_to_gains overwrites lastGain, and every channel's ramp has
    // to start from the old value.
    const float previousGain = state.gain.lastGain;

    const bool limiting = detectPeaks(state, inputs, points);
    if (limiting) {
        limiter_peaks_to_gains(
            state.gain, points, [](float peak) { return dsp_linear_to_db(peak); },
            [](float db) { return dsp_db_to_linear(db); });
    }
    // Positions outside the layout are delayed alike, so that every channel leaves in step.
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (!io.in[p] || !io.out[p])
            continue;
        // The gain follows the delay, because the points are timed for the audio now leaving the
        // line, nine segments behind its peaks.
        dsp_delay_line_process(io.out[p], io.in[p], state.delay[p], state.blockFrames);
        if (limiting && inputs[p])
            limiter_apply_gain(io.out[p], previousGain, points, state.gain.segmentFrames);
    }
}

// Writes go to pending and reads come from live, so a new value reads back only after the next
// block has started.
core_status peak_limiter_set_param(peak_limiter_state& state, uint32_t index, float value) {
    switch (index) {
        case PEAK_LIMITER_ENABLE: return store_param(state.pending.enable, value, kUnitRange);
        case PEAK_LIMITER_LAYOUT: return store_param(state.pending.layout, value, kLayoutRange);
        default: return CORE_BAD_INDEX;
    }
}

core_status peak_limiter_get_param(float& value, peak_limiter_state& state, uint32_t index) {
    switch (index) {
        case PEAK_LIMITER_ENABLE: value = state.live.enable; break;
        case PEAK_LIMITER_LAYOUT: value = state.live.layout; break;
        case PEAK_LIMITER_REDUCTION_DB: value = -std::exchange(state.minGainDb, 0.0f); break;
        default: return CORE_BAD_INDEX;
    }
    return CORE_OK;
}

void peak_limiter_clear_delay(peak_limiter_state& state) {
    // The peaks go together with the audio they were measured from. The gain and its smoothing
    // stay, so a running reduction releases as usual.
    state.delayStore = {};
    state.gain.peakHistory = {};
}

}  // namespace qvapo
