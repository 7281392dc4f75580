#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <random>
#include <vector>

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "Support/Meters.h"

namespace qvapo::test {

using testing::Each;
using testing::ElementsAre;

/// The generic forms, whichever variant is selected.
inline constexpr CHspSystem kGeneric;

/// Random integers over the whole range of the type, divided by 2^shift.
template <typename Integer>
std::vector<Integer> integerNoise(size_t n, uint32_t seed = 1, int shift = 0) {
    std::mt19937 random(seed);
    std::vector<Integer> samples(n);
    for (Integer& x : samples)
        x = static_cast<Integer>(static_cast<Integer>(random()) >> shift);
    return samples;
}

/// The block after one of the in-place filter operations.
template <typename Sample, typename State>
std::vector<Sample> filtered(void (CHspSystem::*process)(Sample*, uint32_t, State&) const, State& state,
                             std::vector<Sample> block) {
    (kGeneric.*process)(block.data(), block.size(), state);
    return block;
}

}  // namespace qvapo::test
