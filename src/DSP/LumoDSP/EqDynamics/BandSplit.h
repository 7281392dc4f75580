#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Core.h"

// A filter bank that cuts channels into bands at half or a quarter of their rate, and puts them together
// again. Each stage is a polyphase half-band filter of two all-pass chains, so a split followed by a combine
// is an all-pass: the level is kept and the phase is not.
//
// Positions outside the channel layout, and those without an input or an output, are left alone. The init
// functions keep the filters' histories. A block is a multiple of 4 frames.

namespace qvapo {

/// Which bands there are. Any other value gives BAND_LAYOUT_HALVES.
enum band_layout : uint32_t {
    BAND_LAYOUT_HALVES_SHORT = 1,  ///< two half-rate bands, with the short chains
    BAND_LAYOUT_HALVES = 2,        ///< two half-rate bands
    /// Two quarter-rate bands, then the even and the odd samples of the upper half, which the short chains
    /// cut off.
    BAND_LAYOUT_PHASES_SHORT = 3,
    BAND_LAYOUT_PHASES = 4,    ///< the same with the long chains throughout
    BAND_LAYOUT_QUARTERS = 6,  ///< four quarter-rate bands
};

/// What the two directions have in common.
struct band_bank_state {
    static constexpr size_t kStages = 3;  ///< for the full band, its lower half and its upper half
    using chain_states = std::array<std::array<dsp_biquad2_state, kChannelPositions>, kStages>;

    chain_states evenStates{};  ///< the chains of the even samples
    chain_states oddStates{};   ///< the chains of the odd samples
    dsp_channel_layout layoutDescriptor{};
    uint32_t blockFrames = 0;  ///< at the full rate
    uint32_t bandLayout = 0;
    float* work = nullptr;
};

struct band_split_state : band_bank_state {};
struct band_combine_state : band_bank_state {};

/// Takes the input layout and the block length from `config`. `work` holds half a block.
void band_split_init(band_split_state& state, const core_config& config, float* work, uint32_t bandLayout);

/// From `io.in` to `io.out`, the lowest band, and `io.outBand`; a band without a buffer is dropped. Also in
/// the quarter-rate layouts, `io.out` and `io.outBand[1]` must hold half a block.
void band_split_process(band_split_state& state, const band_table& io);

/// Takes the output layout and the block length from `config`. `work` holds a block.
void band_combine_init(band_combine_state& state, const core_config& config, float* work,
                       uint32_t bandLayout);

/// From `io.in`, the lowest band, and `io.inBand` to `io.out`; a band without a buffer is silent. The
/// quarter-rate layouts use half a block of `io.outBand[1]` as scratch.
void band_combine_process(band_combine_state& state, const band_table& io);

/// In the layouts with phases, the lower half goes through one stage more than the upper. This delays the
/// upper by as much. The lines point into the state: do not move it after initialisation.
struct band_split_delay_state {
    static constexpr size_t kPhases = 2;
    static constexpr size_t kDelayFrames = 3;

    std::array<dsp_delay_line, kPhases * kChannelPositions> lines{};
    uint32_t quarterFrames = 0;
    uint32_t bandLayout = 0;
    std::array<std::array<float, kDelayFrames>, kPhases * kChannelPositions> store{};
};

void band_split_delay_init(band_split_delay_state& state, const core_config& config, uint32_t bandLayout);

/// From bands 1 and 2 of `io.outBand`, where the split leaves them, to those of `io.inBand`, where the
/// combine takes them. Does nothing in a layout without phases.
void band_split_delay_process(band_split_delay_state& state, const band_table& io);

}  // namespace qvapo
