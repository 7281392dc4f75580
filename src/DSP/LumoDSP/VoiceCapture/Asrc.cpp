/*
 * Resamples ring-buffered input to fixed output blocks while steering the ratio by how full the
 * rings are. For each block asrc_process() takes over pending parameters, then asrc_track_drift()
 * averages the input counts into a nominal ratio, picks a filter and lets the controller set
 * `step`, and asrc_resample() runs the filter with that step. `tracking` links the two stages:
 * unless it has reached Tracking, the output is a fade of the last samples. The write position and
 * the input count must be up to date before each call, as both the ratio and the fill derive from
 * them.
 */
#include "DSP/LumoDSP/VoiceCapture/Asrc.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

// In the order of asrc_param: mode, channels, fixed ratio, extra distance.
constexpr std::array<param_range, ASRC_PARAM_COUNT> kRanges{{{0, 3}, {1, 8}, {0.25f, 4}, {0, 128}}};

constexpr double kWideRatioLimit = 1.14583333;
constexpr double kNarrowRatioLimit = 2.083333;

// Each block closes 1/128 of the gap to the new count, so half of a lasting change is taken up
// after about 89 blocks.
constexpr float kCountSmoothing = 1.0f / 128;
constexpr float kLargestCountJump = 0.05f;  // relative; more means a new rate, not drift
constexpr float kLargestCountError = 3;     // frames

// The integral acts on the deviation summed over blocks. A standing deviation of 10 frames adds
// 0.003 to the step at once through the proportional part, and another 0.0001 per block through
// the integral.
constexpr float kIntegralGain = 0.00001f;
constexpr float kProportionalGain = 0.0003f;
constexpr float kDerivativeGain = 0.001f;
constexpr float kLargestStep = 10;

// Falls by 60 dB in about 764 frames.
constexpr float kFadePerFrame = 0.991f;

int modeOf(const AsrcState& state) { return static_cast<int>(state.live[ASRC_MODE]); }
uint32_t channelsOf(const AsrcState& state) { return static_cast<uint32_t>(state.live[ASRC_CHANNELS]); }

float inputPerBlock(const AsrcState& state, float ratio) {
    return static_cast<float>(state.blockFrames) * ratio;
}

// Wraps once: in a ring of 1000, from 900 to 100 is 200 frames. Equal positions count as 0, so a
// completely full ring would look empty.
int32_t framesBetween(uint32_t from, uint32_t to, uint32_t ringLength) {
    return static_cast<int32_t>(to >= from ? to - from : to + ringLength - from);
}

int32_t fillOf(const AsrcState& state) {
    return framesBetween(state.read[0].position, state.write.position, state.write.length);
}

// In a ring, a reader that is `distance` ahead of the writer has length - distance frames left to
// read. With 1000 frames and a distance of 490 that is 510.
void placeReadersAhead(AsrcState& state, uint32_t distance) {
    for (AsrcRing& ring : state.read) {
        ring.position = state.write.position;
        ring.length = state.write.length;
        ring.advance(distance);
    }
}

/// Sets the nominal ratio and returns how far this count lies from the usual one. Nothing for a block that
/// only starts, or restarts, the average.
std::optional<float> estimateRatio(AsrcState& state, float count) {
    if (modeOf(state) != ASRC_MODE_ADAPTIVE) {
        state.nominalRatio = modeOf(state) == ASRC_MODE_FIXED ? state.live[ASRC_FIXED_RATIO] : 1.0f;
        return 0.0f;
    }
    float& usual = state.smoothedCount;
    // Zero means that no average exists yet; asrc_reset_drift() brings this state back.
    if (usual == 0) {
        usual = count;
        return std::nullopt;
    }
    // With a usual count of 480, a count of 441 is 8 % off and restarts the average. A count of
    // 470 is only 2 % off and passes, but its error of almost 10 frames still makes
    // asrc_track_drift() go idle. A count of 0 is a gap in the input, not a new rate.
    if (count != 0 && std::abs(usual - count) / usual > kLargestCountJump) {
        asrc_reset_drift(state);
        return std::nullopt;
    }
    usual = usual * (1 - kCountSmoothing) + count * kCountSmoothing;
    state.nominalRatio = usual / static_cast<float>(state.blockFrames);
    return usual - count;
}

// Relies on the nominal ratio that estimateRatio() has just set, as the readers are placed by it.
// Averaging the second count with the first gives both about half the weight.
void prime(AsrcState& state, float count) {
    asrc_set_read_positions(state);
    state.deviation = 0;
    state.step = state.nominalRatio;
    state.smoothedCount = (count + state.smoothedCount) * 0.5f;
    state.tracking = AsrcTracking::Primed;
}

void steer(AsrcState& state) {
    const int32_t fill = fillOf(state);
    // The filter is about to consume this much, so with less in the rings it would run past the
    // writer into old samples.
    if (fill < static_cast<int32_t>(inputPerBlock(state, state.step))) {
        asrc_reset_drift(state);
        return;
    }
    // The differences add up to the distance from the target, because asrc_set_read_positions()
    // leaves the target in lastFill. With a target of 510, fills of 512 and 511 give deviations of
    // 2 and 1.
    state.deviation += fill - state.lastFill;
    state.lastFill = fill;

    const auto deviation = static_cast<float>(state.deviation);
    // A fill above the target raises the step, so the readers move faster and drain the excess.
    // The integral covers the earlier blocks only; this one joins it below.
    const float step = static_cast<float>(state.integral) * kIntegralGain + deviation * kProportionalGain +
                       (deviation - state.lastDeviation) * kDerivativeGain + state.nominalRatio;
    // A negative step would send the readers backwards.
    state.step = std::clamp(step, 0.0f, kLargestStep);
    state.lastDeviation = deviation;
    state.integral += state.deviation;
}

/// Passes over a block's input while each channel's last sample dies away, which avoids a click.
void fadeOut(AsrcState& state, const ChannelSet& outputs) {
    // The readers have to move on even while nothing is filtered. In the block that primes, the
    // next input would otherwise show up in steer() as a deviation of a whole block.
    const float distance = inputPerBlock(state, state.step) + state.phase;
    const auto whole = static_cast<uint32_t>(distance);
    state.phase = distance - static_cast<float>(whole);
    for (AsrcRing& ring : state.read)
        ring.advance(whole);

    for (uint32_t c = 0; c < channelsOf(state); ++c) {
        for (uint32_t j = 0; j < state.blockFrames; ++j) {
            outputs[c][j] = state.lastSamples[c];
            state.lastSamples[c] *= kFadePerFrame;
        }
    }
}

/// The filter's output at a ring's position. The coefficients come oldest sample first.
template <size_t kTaps>
[[gnu::always_inline]] inline float convolve(const float* coefficients, const AsrcRing& ring) {
    static_assert(kTaps % 12 == 0);
    // The newest sample used is the one at the position itself. With 12 taps, position 20 takes
    // samples 9 to 20 directly, while position 5 takes the last six of the ring and then 0 to 5,
    // which are first copied into one piece.
    const uint32_t end = ring.position + 1;
    float unwrapped[kTaps];
    const float* samples = unwrapped;
    if (end >= kTaps)
        samples = ring.start + end - kTaps;
    else
        asrc_ring_read(unwrapped, {static_cast<uint32_t>(end + ring.length - kTaps), ring.start, ring.length},
                       kTaps);

    const auto product = [&](size_t i) { return load4(coefficients + i) * load4(samples + i); };
    Float4 sum{};
    for (size_t i = 0; i < kTaps; i += 12)
        sum += product(i) + product(i + 4) + product(i + 8);
    return (sum[0] + sum[2]) + (sum[1] + sum[3]);
}

template <size_t kTaps>
float interpolate(const ChannelSet& outputs, AsrcRings& rings, const AsrcInterpolator& filter, float phase,
                  float step, uint32_t channels, uint32_t frames) {
    constexpr size_t kPhases = AsrcInterpolator::kPoints / kTaps;
    for (uint32_t j = 0; j < frames; ++j) {
        // The phase, from 0 up to but not including 1, selects a place between two rows. If there
        // were 100 phases, 0.256 would give row 25.6, which is 0.4 of row 25 plus 0.6 of row 26.
        // Near 1 the upper row is number kPhases, so the table needs that extra row.
        const float row = phase * kPhases;
        const auto wholeRow = static_cast<int32_t>(row);
        const float between = row - static_cast<float>(wholeRow);
        const float* below = &filter.rows[wholeRow * kTaps];
        float coefficients[kTaps];
        for (size_t i = 0; i < kTaps; i += 4)
            store4(coefficients + i,
                   load4(below + i) + between * (load4(below + kTaps + i) - load4(below + i)));

        // The coefficients are already made, so this moves on to the next frame. A phase of 0.9
        // and a step of 1.25 give 2.15: every channel advances by 2 frames and 0.15 remains.
        phase += step;
        const auto whole = static_cast<int32_t>(phase);
        phase -= static_cast<float>(whole);
        for (uint32_t c = 0; c < channels; ++c) {
            outputs[c][j] = convolve<kTaps>(coefficients, rings[c]);
            rings[c].advance(whole);
        }
    }
    return phase;
}

// The kernels move the rings of the active channels in place and by equal amounts, which is why
// fillOf() can look at the first ring alone.
float runFilter(AsrcState& state, const ChannelSet& outputs) {
    const uint32_t channels = channelsOf(state);
    if (state.filter == AsrcFilter::Wide) {
        return asrc_interpolate(outputs, state.read, asrc_wide_filter(), state.phase, state.step, channels,
                                state.blockFrames);
    }
    if (state.filter == AsrcFilter::Narrow) {
        return asrc_interpolate_alt(outputs, state.read, asrc_narrow_filter(), state.phase, state.step,
                                    channels, state.blockFrames);
    }
    return asrc_decimate_integer(outputs, state.read, asrc_decimation_filter(), state.step, channels,
                                 state.blockFrames);
}

}  // namespace

void asrc_init(AsrcState& state, const core_config& config, const AsrcParams& params) {
    // Computed on first use, which must not be left to the processing thread.
    asrc_wide_filter();
    asrc_narrow_filter();

    state.blockFrames = config.blockFrames;
    state.outputRate = config.sampleRate;
    state.pending[ASRC_CHANNELS] = 1;
    state.pending[ASRC_FIXED_RATIO] = 1;
    state.pending[ASRC_EXTRA_DISTANCE] = 10;
    // The channel count is set after this copy, so it stays pending until the parameters are next
    // applied.
    state.live = state.pending;
    asrc_set_param(state, ASRC_CHANNELS, static_cast<float>(params.channels));

    state.read = params.rings;
    state.write = params.rings[0];
    // The reset zeroes the nominal ratio, so the readers start only the extra distance of 10
    // frames ahead of the writer. prime() places them anew once a ratio is known.
    asrc_reset_drift(state);
    asrc_set_read_positions(state);
    state.stats.largestStepRatio = 0;
}

core_status asrc_set_param(AsrcState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

void asrc_apply_params(AsrcState& state) {
    // Must be compared before the copy below makes both values equal. A new distance moves the
    // readers at once.
    const bool distanceChanged = state.live[ASRC_EXTRA_DISTANCE] != state.pending[ASRC_EXTRA_DISTANCE];
    state.live = state.pending;
    if (distanceChanged)
        asrc_set_read_positions(state);
}

// In ASRC_MODE_OFF the output is left untouched.
void asrc_process(AsrcState& state, const band_table& io) {
    asrc_apply_params(state);
    if (modeOf(state) == ASRC_MODE_COPY) {
        asrc_copy_through(state, io.out);
    } else if (modeOf(state) != ASRC_MODE_OFF) {
        asrc_track_drift(state, state.inputCount);
        asrc_resample(state, io.out);
    }
}

// For a ring of 960, moving from 900 to 420 reports 480 frames. Reporting the same position twice
// gives a count of 0, which stops the tracking, and a position outside the ring changes nothing.
void asrc_set_io_position(AsrcState& state, uint32_t position) {
    if (position >= state.write.length)
        return;
    state.inputCount = framesBetween(state.ioPosition, position, state.write.length);
    state.ioPosition = position;
    state.write.position = position;
}

bool asrc_select_filter(AsrcState& state, float ratio) {
    const double wide = ratio;
    // Written as a negation so that a NaN is refused too. Ratios of 1, 2 and 3 lead to the wide,
    // the narrow and the decimating filter. A fixed ratio of 3.5 lies within kRanges but finds no
    // filter, so the output fades.
    if (!(wide >= kAsrcLowestRatio && wide < kAsrcRatioLimit))
        return false;
    state.filter = wide < kWideRatioLimit     ? AsrcFilter::Wide
                   : wide < kNarrowRatioLimit ? AsrcFilter::Narrow
                                              : AsrcFilter::Decimating;
    return true;
}

// In adaptive mode the first block starts the average, the second primes and the third begins to
// steer. ASRC_MODE_FIXED needs one block less, since its ratio is known from the start.
void asrc_track_drift(AsrcState& state, int32_t inputCount) {
    const auto count = static_cast<float>(inputCount);
    const std::optional<float> error = estimateRatio(state, count);
    if (!error)
        return;
    if (inputCount == 0 || std::abs(*error) >= kLargestCountError ||
        !asrc_select_filter(state, state.nominalRatio)) {
        // Unlike asrc_reset_drift(), this keeps the average, so the next block that fits can prime
        // again.
        state.tracking = AsrcTracking::Idle;
        return;
    }
    if (state.tracking == AsrcTracking::Idle) {
        prime(state, count);
        return;
    }
    if (state.tracking == AsrcTracking::Primed) {
        // The first three counts weigh alike, which gives the slow average a good start.
        state.smoothedCount = count * 0.33f + state.smoothedCount * 0.67f;
        state.tracking = AsrcTracking::Tracking;
    }
    steer(state);
    asrc_update_stats(state);
}

// A step of 0 also keeps the readers in place during fadeOut(). The last samples are not cleared,
// so the fade goes on from where the output stopped.
void asrc_reset_drift(AsrcState& state) {
    state.lastFill = state.deviation = state.integral = 0;
    state.smoothedCount = state.nominalRatio = state.step = state.lastDeviation = 0;
    state.tracking = AsrcTracking::Idle;
}

// With blocks of 480, a ratio of 1 and an extra distance of 10, the readers go 490 frames ahead of
// the writer, and a ring of 2048 has a target fill of 1558. The free distance keeps the writer off
// the frames behind the readers, which the filters still reach back to.
void asrc_set_read_positions(AsrcState& state) {
    const int32_t distance = static_cast<int32_t>(inputPerBlock(state, state.nominalRatio)) +
                             static_cast<int32_t>(state.live[ASRC_EXTRA_DISTANCE]);
    placeReadersAhead(state, distance);
    state.lastFill = static_cast<int32_t>(state.write.length) - distance;
}

void asrc_resample(AsrcState& state, const ChannelSet& outputs) {
    if (state.tracking != AsrcTracking::Tracking) {
        fadeOut(state, outputs);
        return;
    }
    state.phase = runFilter(state, outputs);
    // Kept in every block, because any later one may have to fade from here.
    for (uint32_t c = 0; c < channelsOf(state); ++c)
        state.lastSamples[c] = outputs[c][state.blockFrames - 1];
}

void asrc_copy_through(AsrcState& state, const ChannelSet& outputs) {
    const bool starved = fillOf(state) < static_cast<int32_t>(state.blockFrames);
    // Leaves exactly one block to read, the newest. With blocks of 480 and a fill of 300, the
    // readers go back by 180 frames.
    if (starved)
        placeReadersAhead(state, state.write.length - state.blockFrames);
    state.tracking = starved ? AsrcTracking::Idle : AsrcTracking::Tracking;
    for (uint32_t c = 0; c < channelsOf(state); ++c)
        state.read[c] = asrc_ring_read(outputs[c], state.read[c], state.blockFrames);
}

// The minimum starts above kLargestStep, so the first step that counts replaces it. The deviations
// start from 0 on both sides.
void asrc_reset_stats(AsrcState& state) { state.stats = {.minStep = 20, .warmUpBlocks = 256}; }

void asrc_update_stats(AsrcState& state) {
    AsrcStats& stats = state.stats;
    if (stats.warmUpBlocks > 0) {
        --stats.warmUpBlocks;
        return;
    }
    stats.minStep = std::min(stats.minStep, state.step);
    stats.maxStep = std::max(stats.maxStep, state.step);
    stats.minDeviation = std::min(stats.minDeviation, state.deviation);
    stats.maxDeviation = std::max(stats.maxDeviation, state.deviation);
    // A step can be 0, after a reset in steer() or at the lower clamp, and must not become a
    // divisor.
    if (stats.minStep > 0)
        stats.largestStepRatio = std::max(stats.largestStepRatio, stats.maxStep / stats.minStep);
}

// Twelve taps for each output sample; asrc_interpolate_alt() spends twenty-four.
float asrc_interpolate(const ChannelSet& outputs, AsrcRings& rings, const AsrcInterpolator& filter,
                       float phase, float step, uint32_t channels, uint32_t frames) {
    return interpolate<12>(outputs, rings, filter, phase, step, channels, frames);
}

float asrc_interpolate_alt(const ChannelSet& outputs, AsrcRings& rings, const AsrcInterpolator& filter,
                           float phase, float step, uint32_t channels, uint32_t frames) {
    return interpolate<24>(outputs, rings, filter, phase, step, channels, frames);
}

// The coefficients are the same for every frame, so each channel can be finished in turn. The step
// is cut to whole frames, 3.02 to 3, so no fraction is left and the phase returned is 0.
float asrc_decimate_integer(const ChannelSet& outputs, AsrcRings& rings, const AsrcDecimator& filter,
                            float step, uint32_t channels, uint32_t frames) {
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t j = 0; j < frames; ++j) {
            // Symmetric, so the order of the coefficients does not matter.
            outputs[c][j] = convolve<std::tuple_size_v<AsrcDecimator>>(filter.data(), rings[c]);
            rings[c].advance(static_cast<uint32_t>(step));
        }
    }
    return 0;
}

// Copies in runs up to the ring's end: 300 frames from position 900 of 1000 become 100 and then
// 200. The ring is passed by value, so a caller's position moves only if it stores the result, as
// asrc_copy_through() does and convolve() does not.
AsrcRing asrc_ring_read(float* target, AsrcRing ring, uint32_t frames) {
    while (frames > 0) {
        const uint32_t run = std::min(frames, ring.length - ring.position);
        target = std::copy_n(ring.start + ring.position, run, target);
        ring.advance(run);
        frames -= run;
    }
    return ring;
}

}  // namespace qvapo
