/*
 * Splits each active channel of a block into two bands at half the rate or four at a quarter, and
 * joins them again. Both directions run stages of a half-band filter made of two all-pass chains,
 * with filter memory kept per stage and channel position. Four bands take one full-band stage and
 * then one stage for each half, except that the phase layouts merely sort the upper half into even
 * and odd samples. For those layouts a delay step carries the phases from outBand to inBand, so it
 * belongs between split and combine.
 */
#include "DSP/LumoDSP/EqDynamics/BandSplit.h"

namespace qvapo {
namespace {

/// The two all-pass chains of a half-band filter, named as the split uses them.
struct half_band {
    // The short chains fill only the first element of each array, so this count, not the array's
    // size, tells the filter how many biquads to run.
    size_t sections;
    dsp_biquad2_coefs even;
    dsp_biquad2_coefs odd;
};

// The feedback terms come first, negated, and then the same coefficients in reverse order with a
// final 1. That mirror image gives a gain of 1 at every frequency, so only the phase changes. For
// example, allpass(0.5f, 0.1f) gives {-0.5, -0.1, 0.1, 0.5, 1}.
constexpr dsp_biquad_coefs allpass(float a1, float a2) { return {-a1, -a2, a2, a1, 1.0f}; }

constexpr half_band kShortChains{
    .sections = 1,
    .even = {allpass(0.9525195f, 0.14447112f)},
    .odd = {allpass(0.46879315f, 0.020273603f)},
};

constexpr half_band kLongChains{
    .sections = 2,
    .even = {allpass(0.60157466f, 0.06695827f), allpass(1.6810939f, 0.69490653f)},
    .odd = {allpass(0.33518755f, 0.011738805f), allpass(1.448131f, 0.50956243f)},
};

// Also the first index into evenStates and oddStates, so that each stage keeps its own filter
// memory.
enum stage_id : size_t { kFullBand, kLowerHalf, kUpperHalf };

bool hasPhases(uint32_t bandLayout) {
    return bandLayout == BAND_LAYOUT_PHASES_SHORT || bandLayout == BAND_LAYOUT_PHASES;
}

bool hasQuarterRate(uint32_t bandLayout) {
    return hasPhases(bandLayout) || bandLayout == BAND_LAYOUT_QUARTERS;
}

// Only the full-band stage has a short variant; the stages below it use kLongChains in every
// layout.
const half_band& fullBandChains(uint32_t bandLayout) {
    const bool isShort = bandLayout == BAND_LAYOUT_HALVES_SHORT || bandLayout == BAND_LAYOUT_PHASES_SHORT;
    return isShort ? kShortChains : kLongChains;
}

/// The samples of a block in each of the two bands of a stage.
size_t bandFrames(const band_bank_state& state, stage_id stage) {
    // A block of 480 gives 240 and 120. The division drops a remainder, so blockFrames must divide
    // by 2 for two bands and by 4 for four.
    return state.blockFrames / (stage == kFullBand ? 2 : 4);
}

// The work buffer is borrowed and must outlive the processing calls. Filter memory is not reset
// here. A layout without a descriptor gets a default one.
void initBank(band_bank_state& state, uint32_t channelLayout, uint32_t blockFrames, float* work,
              uint32_t bandLayout) {
    const dsp_channel_layout* layout = dsp_get_channel_layout(channelLayout);
    state.layoutDescriptor = layout ? *layout : dsp_channel_layout{};
    state.blockFrames = blockFrames;
    state.bandLayout = bandLayout;
    state.work = work;
}

bool isActive(const band_bank_state& state, const band_table& io, size_t position) {
    return state.layoutDescriptor.hasSlot(position) && io.in[position] && io.out[position];
}

void band_split_stage(band_split_state& state, const half_band& chains, stage_id stage, size_t position,
                      float* low, float* high, const float* in) {
    // If the caller has no buffer for the high band, low is passed for both outputs, so that the
    // filter gets no null pointer.
    dsp_filter_stereo_to_mid_side(low, high ? high : low, in, state.work, chains.even.data(),
                                  chains.odd.data(), state.evenStates[stage][position].data(),
                                  state.oddStates[stage][position].data(), chains.sections,
                                  bandFrames(state, stage));
}

/// The chains change places, so that every sample has been through both when it leaves the bank.
void band_combine_stage(band_combine_state& state, const half_band& chains, stage_id stage, size_t position,
                        float* out, const float* low, const float* high) {
    const size_t frames = bandFrames(state, stage);
    // A missing high band is replaced by silence from the work buffer, and both chains still run.
    if (!high)
        dsp_buffer_clear(state.work, frames);
    dsp_filter_mid_side_to_stereo(out, low, high ? high : state.work, state.work, chains.odd.data(),
                                  chains.even.data(), state.evenStates[stage][position].data(),
                                  state.oddStates[stage][position].data(), chains.sections, frames);
}

/// By way of the work buffer, since either phase may replace the source.
void band_split_deinterleave(band_split_state& state, float* even, float* odd, const float* source) {
    const size_t frames = bandFrames(state, kUpperHalf);
    dsp_buffer_copy(state.work, source, 2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        // With two frames, a source of a, b, c, d gives a, c as the even phase and b, d as the odd
        // one.
        even[i] = state.work[2 * i];
        if (odd)
            odd[i] = state.work[2 * i + 1];
    }
}

/// By way of the work buffer, since the output may replace either phase.
void band_combine_interleave(band_combine_state& state, float* out, const float* even, const float* odd) {
    const size_t frames = bandFrames(state, kUpperHalf);
    for (size_t i = 0; i < frames; ++i) {
        state.work[2 * i] = even[i];
        state.work[2 * i + 1] = odd ? odd[i] : 0.0f;
    }
    dsp_buffer_copy(out, state.work, 2 * frames);
}

// The second stages work in place. With 480 frames, out and outBand[1] first receive 240 samples
// each and end with 120, so both buffers must hold half a block although their bands fill only a
// quarter. Without outBand[1] the upper half is dropped and outBand[2] is not written.
void splitIntoFour(band_split_state& state, const band_table& io, size_t p) {
    float* const lowerHalf = io.out[p];
    float* const upperHalf = io.outBand[1][p];
    band_split_stage(state, fullBandChains(state.bandLayout), kFullBand, p, lowerHalf, upperHalf, io.in[p]);
    band_split_stage(state, kLongChains, kLowerHalf, p, lowerHalf, io.outBand[0][p], lowerHalf);
    if (!upperHalf)
        return;
    if (hasPhases(state.bandLayout))
        band_split_deinterleave(state, upperHalf, io.outBand[2][p], upperHalf);
    else
        band_split_stage(state, kLongChains, kUpperHalf, p, upperHalf, io.outBand[2][p], upperHalf);
}

void combineFromFour(band_combine_state& state, const band_table& io, size_t p) {
    float* const lowerHalf = io.out[p];
    // outBand[1] serves as the buffer in which the upper half is rebuilt, and needs room for half
    // a block. If it or inBand[1] is missing, the upper half counts as silence and inBand[2] is
    // not read.
    float* const upperHalf = io.inBand[1][p] ? io.outBand[1][p] : nullptr;
    if (upperHalf && hasPhases(state.bandLayout))
        band_combine_interleave(state, upperHalf, io.inBand[1][p], io.inBand[2][p]);
    else if (upperHalf)
        band_combine_stage(state, kLongChains, kUpperHalf, p, upperHalf, io.inBand[1][p], io.inBand[2][p]);
    band_combine_stage(state, kLongChains, kLowerHalf, p, lowerHalf, io.in[p], io.inBand[0][p]);
    // Runs in place over the lower half, which was just rebuilt in the output buffer and which the
    // full block now replaces.
    band_combine_stage(state, fullBandChains(state.bandLayout), kFullBand, p, io.out[p], lowerHalf,
                       upperHalf);
}

}  // namespace

void band_split_init(band_split_state& state, const core_config& config, float* work, uint32_t bandLayout) {
    initBank(state, config.inLayout, config.blockFrames, work, bandLayout);
}

void band_split_process(band_split_state& state, const band_table& io) {
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (!isActive(state, io, p))
            continue;
        // The meaning of outBand[0] depends on the layout: with two bands it is the whole upper
        // half, with four only the high band of the lower half.
        if (hasQuarterRate(state.bandLayout))
            splitIntoFour(state, io, p);
        else
            band_split_stage(state, fullBandChains(state.bandLayout), kFullBand, p, io.out[p],
                             io.outBand[0][p], io.in[p]);
    }
}

void band_combine_init(band_combine_state& state, const core_config& config, float* work,
                       uint32_t bandLayout) {
    // The combiner follows the output layout, where the splitter follows the input layout.
    initBank(state, config.outLayout, config.blockFrames, work, bandLayout);
}

void band_combine_process(band_combine_state& state, const band_table& io) {
    for (size_t p = 0; p < kChannelPositions; ++p) {
        if (!isActive(state, io, p))
            continue;
        if (hasQuarterRate(state.bandLayout))
            combineFromFour(state, io, p);
        else
            band_combine_stage(state, fullBandChains(state.bandLayout), kFullBand, p, io.out[p], io.in[p],
                               io.inBand[0][p]);
    }
}

void band_split_delay_init(band_split_delay_state& state, const core_config& config, uint32_t bandLayout) {
    // Each line runs over its own store, whose size sets the line's length.
    for (size_t i = 0; i < state.lines.size(); ++i)
        dsp_delay_line_init(state.lines[i], state.store[i].data(), state.store[i].size());
    state.quarterFrames = config.blockFrames / 4;
    state.bandLayout = bandLayout;
}

void band_split_delay_process(band_split_delay_state& state, const band_table& io) {
    // In these layouts the upper half skips the quarter-band filters that the lower half goes
    // through, and the delay lines hold it back instead. In the other layouts nothing is copied to
    // inBand here.
    if (!hasPhases(state.bandLayout))
        return;
    for (size_t phase = 0; phase < band_split_delay_state::kPhases; ++phase) {
        for (size_t p = 0; p < kChannelPositions; ++p) {
            const float* from = io.outBand[1 + phase][p];
            float* to = io.inBand[1 + phase][p];
            // Lines are laid out phase by phase: position 2 of the second phase uses line
            // kChannelPositions + 2. If either buffer is missing, the line is left as it is.
            if (from && to)
                dsp_delay_line_process(to, from, state.lines[phase * kChannelPositions + p],
                                       state.quarterFrames);
        }
    }
}

}  // namespace qvapo
