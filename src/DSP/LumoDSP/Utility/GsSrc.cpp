/*
 * Input goes into one ring per channel, and each output frame is a filtered sum over the ring
 * around a read position that moves on by the ratio of the rates. All channels share that position
 * and one set of coefficients, which is recomputed when the fraction mu changes. A call pushes its
 * input before it reads.
 */
#include "DSP/LumoDSP/Utility/GsSrc.h"

#include <algorithm>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

constexpr uint32_t kRingFrames = GsSrcState::kRingFrames;

GsSrcState::Ratio ratioOf(uint32_t numerator, uint32_t denominator) {
    const uint32_t whole = numerator / denominator;
    // The division is done in double, so that taking off the whole part costs the fraction little
    // precision. 48000 over 44100 gives 1 and about 0.08844.
    return {whole, static_cast<float>(static_cast<double>(numerator) / denominator - whole)};
}

/// Adds `step` to a fraction and returns the whole number that this carries out of it. A sum that comes
/// very near a whole number snaps to it, which keeps rounding from piling up at simple ratios.
uint32_t accumulate(float& fraction, float step) {
    constexpr float kSnapDown = 0.00001f;
    constexpr float kSnapUp = 0.99999f;
    const float sum = step + fraction;
    const auto carry = static_cast<uint32_t>(sum);
    const float rest = sum - static_cast<float>(carry);
    fraction = rest <= kSnapDown || rest >= kSnapUp ? 0 : rest;
    // A sum of 1.999995 has a carry of 1 but counts as 2, with the fraction set to 0.
    return rest >= kSnapUp ? carry + 1 : carry;
}

void interpolateFilter(GsSrcState& state) {
    const auto [entries, taps, phases] = state.config.table;
    const float position = static_cast<float>(phases) * state.mu;
    const auto phase = static_cast<uint32_t>(position);
    const float between = position - static_cast<float>(phase);
    for (uint32_t tap = 0; tap < taps; ++tap) {
        // In the last phase, entry[1] is the first entry of the next tap; for the last tap it is
        // the zero that ends the table. With 128 phases, a mu of 0.3 gives position 38.4: phase
        // 38, and 0.4 of the way to 39.
        const float* entry = entries + phase + tap * phases;
        state.coefficients[taps - 1 - tap] = entry[0] + (entry[1] - entry[0]) * between;
    }
}

float filterAtCursor(const GsSrcState& state, size_t channel) {
    const uint32_t taps = state.config.table.taps;
    // The span ends at readCursor in the second copy, so it can reach back into the first. With 64
    // taps and the cursor at 0 it covers 129 to 192.
    const float* oldest = &state.rings[channel][state.readCursor + kRingFrames + 1 - taps];
    const float* coefficients = state.coefficients.data();
    return sumOverSamples(taps, [=](auto at) { return at.load(oldest) * at.load(coefficients); });
}

void advanceReadPosition(GsSrcState& state) {
    const float before = state.mu;
    const uint32_t advance = accumulate(state.mu, state.inPerOut.fraction) + state.inPerOut.whole;
    state.readCursor = (state.readCursor + advance) % kRingFrames;
    state.consumedFrames += advance;
    // At a whole ratio such as 96000 to 48000, mu stays 0 and the filter from gs_src_init serves
    // throughout.
    if (state.mu != before)
        interpolateFilter(state);
}

}  // namespace

void gs_src_init(GsSrcState& state, uint32_t fixedFrames, const GsSrcConfig& config) {
    state = {.config = config,
             .fixedFrames = fixedFrames,
             .inPerOut = ratioOf(config.inputRate, config.outputRate),
             .outPerIn = ratioOf(config.outputRate, config.inputRate)};
    // Needed here because advanceReadPosition computes a filter only once mu has changed.
    interpolateFilter(state);
}

void gs_src_clear_history(GsSrcState& state) { state.rings = {}; }

void gs_src_push_input(GsSrcState& state, const band_table& io, uint32_t frames) {
    for (uint32_t done = 0; done < frames;) {
        // A run stops at the ring's end: 20 frames at cursor 180 go in as 12 and then 8.
        const uint32_t run = std::min(frames - done, kRingFrames - state.writeCursor);
        for (size_t c = 0; c < state.config.channels; ++c) {
            if (!io.in[c])
                continue;
            std::copy_n(io.in[c] + done, run, &state.rings[c][state.writeCursor]);
            std::copy_n(io.in[c] + done, run, &state.rings[c][state.writeCursor + kRingFrames]);
        }
        state.writeCursor = (state.writeCursor + run) % kRingFrames;
        done += run;
    }
}

void gs_src_read_interpolated(GsSrcState& state, const band_table& io, uint32_t frames) {
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (size_t c = 0; c < state.config.channels; ++c) {
            if (io.out[c])
                io.out[c][frame] = filterAtCursor(state, c);
        }
        advanceReadPosition(state);
    }
    state.producedFrames += frames;
}

void gs_src_process(uint32_t& frames, GsSrcState& state, const band_table& io) {
    const uint32_t fixed = state.fixedFrames;
    if (state.config.mode == GS_SRC_FIXED_OUTPUT) {
        gs_src_push_input(state, io, frames);
        gs_src_read_interpolated(state, io, fixed);
        return;
    }
    gs_src_push_input(state, io, fixed);
    // The remainder carries over between calls. From 44100 to 48000, 100 frames in give 108 out
    // and leave about 0.84, so the next 100 give 109.
    frames = fixed * state.outPerIn.whole +
             accumulate(state.outputRemainder, static_cast<float>(fixed) * state.outPerIn.fraction);
    gs_src_read_interpolated(state, io, frames);
}

}  // namespace qvapo
