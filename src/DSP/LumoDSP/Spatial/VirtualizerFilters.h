#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvapo {

/// FIR coefficients, oldest tap first: the last one weights the newest sample.
using FirTable = std::vector<float>;

/// The head-related filters of one pair of virtual speakers, for the pair's sum and difference.
struct PairFilters {
    FirTable sum;
    FirTable difference;
};

/// A recursive crosstalk canceller: each output is its own input through `feedForward`, plus the other
/// output through `recursion`. Both have the same length.
struct CrossStageFilters {
    FirTable recursion;
    FirTable feedForward;
};

/// The designed filters of CSurroundVirtualizer for one sample rate.
struct VirtualizerFilters {
    PairFilters front;
    PairFilters side;
    PairFilters back;
    FirTable roomBackCentre;
    FirTable speakerBackCentre;
    CrossStageFilters narrowSpeakers;    ///< for loudspeakers at +-15 degrees
    CrossStageFilters standardSpeakers;  ///< for loudspeakers at +-30 degrees
};

inline constexpr size_t kMaxVirtualizerTaps = 80;

/// The filters for 22050, 44100 or 48000 Hz; null for any other rate. The first call designs them all,
/// so it must not come from the processing thread.
const VirtualizerFilters* virtualizerFilters(uint32_t sampleRate);

}  // namespace qvapo
