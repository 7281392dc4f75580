#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/BandTable.h"

// Rate conversion by band-limited interpolation, after Smith and Gossett: a low-pass is held as a polyphase
// table, and the filter for a position between two phases is interpolated linearly. The delay is half the
// filter's length. The filter does not follow the output rate, so its table must suit the lower of the two.

namespace qvapo {

/// Entry `phase + tap * phases` is a coefficient. One more entry, a zero, ends the table.
struct GsSrcTable {
    const float* entries = nullptr;
    uint32_t taps = 0;  ///< at most GsSrcState::kMostTaps
    uint32_t phases = 0;
};

enum gs_src_mode : uint32_t {
    GS_SRC_FIXED_OUTPUT = 1,  ///< each call makes the same number of frames
    GS_SRC_FIXED_INPUT = 2,   ///< each call takes the same number of frames
};

struct GsSrcConfig {
    gs_src_mode mode = GS_SRC_FIXED_OUTPUT;
    GsSrcTable table;
    uint32_t inputRate = 0;
    uint32_t outputRate = 0;
    uint32_t channels = 0;  ///< at most kChannelPositions
};

struct GsSrcState {
    static constexpr uint32_t kMostTaps = 64;

    /// The input may run ahead of the read position by this, less the filter's length.
    static constexpr uint32_t kRingFrames = 192;

    /// A quotient of the two rates.
    struct Ratio {
        uint32_t whole = 0;
        float fraction = 0;
    };

    GsSrcConfig config;
    uint32_t fixedFrames = 0;
    Ratio inPerOut;
    Ratio outPerIn;

    uint32_t writeCursor = 0;
    uint32_t readCursor = 0;
    float mu = 0;               ///< how far the read position lies past its cursor, from 0 to below 1
    float outputRemainder = 0;  ///< with fixed input: the part of an output frame that is owed
    uint64_t consumedFrames = 0;
    uint64_t producedFrames = 0;

    std::array<float, kMostTaps> coefficients{};  ///< the filter for `mu`, last tap first

    /// Each ring is held twice in a row, so that the filter's span never wraps.
    std::array<std::array<float, 2 * kRingFrames>, kChannelPositions> rings{};
};

/// Starts a stream from silence. `fixedFrames` is the count that the mode fixes. Neither rate may be 0.
void gs_src_init(GsSrcState& state, uint32_t fixedFrames, const GsSrcConfig& config);

/// Silence in place of the input that the filter still spans. The read and write positions are kept, so
/// the delay stays as it was.
void gs_src_clear_history(GsSrcState& state);

/// From `io.in`. Here and below, a channel without a buffer is skipped.
void gs_src_push_input(GsSrcState& state, const band_table& io, uint32_t frames);

/// To `io.out`, which may be the memory that was pushed.
void gs_src_read_interpolated(GsSrcState& state, const band_table& io, uint32_t frames);

/// With fixed output, `frames` says how many go in; the caller keeps the input ahead of `consumedFrames`.
/// With fixed input, it is set to how many came out.
void gs_src_process(uint32_t& frames, GsSrcState& state, const band_table& io);

}  // namespace qvapo
