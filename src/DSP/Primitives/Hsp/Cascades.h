#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "DSP/Primitives/Hsp/FilterStates.h"

namespace qvapo {

/// One channel's block, and the biquads that it passes in series.
struct HspCascade {
    static constexpr size_t kMaxSections = 10;

    float* samples = nullptr;
    std::array<CHspIIR2State*, kMaxSections> sections{};
    size_t count = 0;
};

/// Gives the samples of `CHspSystem::ProcessIIR2InPlace` for each section of each channel, but filters four
/// channels at once and lets the sections' feedback overlap. `n` is a multiple of 4, and no two channels
/// share their samples.
void ProcessCascades(std::span<const HspCascade> channels, uint32_t n);

}  // namespace qvapo
