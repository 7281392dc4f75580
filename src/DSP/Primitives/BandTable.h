#pragma once

#include <array>
#include <cstddef>

namespace qvapo {

/// Channel positions in one set: FL, FR, FC, LFE, BL, BR, SL (or BC), SR.
inline constexpr size_t kChannelPositions = 8;

/// Bands above the main one that a channel of a band-split stream can have.
inline constexpr size_t kUpperBands = 3;

/// One block of samples per channel position; null where the stream has no such channel.
using ChannelSet = std::array<float*, kChannelPositions>;

/// Memory of a core's or a module's own for one block at every position.
template <size_t Frames>
using ChannelStore = std::array<std::array<float, Frames>, kChannelPositions>;

template <size_t Frames>
ChannelSet pointersTo(ChannelStore<Frames>& store) {
    ChannelSet set;
    for (size_t position = 0; position < kChannelPositions; ++position)
        set[position] = store[position].data();
    return set;
}

/// The channel pointers that a core works on for one block. Input and output may be the same memory.
///
/// In a frequency-domain section the main sets hold real parts and the auxiliary sets imaginary parts.
/// A layout of more than eight channels continues from each main set into its auxiliary set.
struct band_table {
    ChannelSet in{};
    ChannelSet inAux{};
    ChannelSet out{};
    ChannelSet outAux{};
    std::array<ChannelSet, kUpperBands> inBand{};
    std::array<ChannelSet, kUpperBands> outBand{};

    /// The input and output of positions 0 to 15.
    float*& input(size_t position) { return at(in, inAux, position); }
    float*& output(size_t position) { return at(out, outAux, position); }
    float* input(size_t position) const { return at(in, inAux, position); }
    float* output(size_t position) const { return at(out, outAux, position); }

private:
    template <class Set>
    static auto at(Set& main, Set& aux, size_t position) -> decltype(main[0]) {
        return position < kChannelPositions ? main[position] : aux[position - kChannelPositions];
    }
};

}  // namespace qvapo
