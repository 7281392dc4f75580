#pragma once

#include <array>
#include <cstdint>

// What the rate changers of CHspSystem carry from one block to the next. Each belongs to one caller.

namespace qvapo {

/// Linear and cubic resampling in 16.16 fixed point. With i the whole part of the position, the linear
/// forms read in[i] and in[i + 1], the cubic ones in[i - 1] to in[i + 2]. The position only grows:
/// between blocks the caller subtracts the samples that it has dropped from its input.
struct CHspRateState {
    static constexpr uint32_t kOne = 0x10000;

    uint32_t step = 0;  ///< input samples per output sample; exactly one copies from in[0] on
    uint32_t position = 0;
};

/// Cubic resampling by a float ratio. Position 0 lies on in[1], and an output reads in[i] to in[i + 3].
/// After a block the position's whole part tells how many samples to drop; the next block ignores it.
struct CHspRatioState {
    float ratio = 0;  ///< input samples per output sample; exactly one copies from in[0] on
    float position = 0;

    /// Truncates toward zero, except that exact odd integers come out one closer to zero.
    static int32_t IntegerPosition(float p);
};

/// The half-band interpolators, and the converters from 44.1 kHz that build on them.
struct CHspHalfbandState {
    /// An all-pass section's last inner value w1, and that times its coefficient.
    struct Section {
        float scaled = 0;
        float w1 = 0;
    };
    using Branch = std::array<Section, 7>;

    uint32_t inputCount = 0;  ///< input samples that the last block consumed
    Branch branchA{}, branchB{};

    // The converters only. Position and phase advance side by side and must be set to agree.
    std::array<float, 8> history{};  ///< the last samples at twice the input rate
    double position = 0;             ///< in samples at that rate
    uint32_t phase = 13;             ///< the kernel of the previous output; 13 belongs to position 0
    uint32_t carryCount = 0;         ///< 1 while `carrySample` waits for the next block
    float carrySample = 0;
};

}  // namespace qvapo
