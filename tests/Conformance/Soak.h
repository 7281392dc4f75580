#pragma once

#include "Rows/Rows.h"

namespace qvapo::test {

struct SoakReport {
    size_t calls = 0;
    size_t audibleCalls = 0;
    size_t changes = 0;
    size_t locks = 0;
    size_t allocations = 0;  ///< and releases, while processing
    uint64_t checksum = 0;   ///< of all the output

    bool operator==(const SoakReport&) const = default;
};

/// Plays this much audio through a row's chain, in calls of random sizes, while random settings change and
/// the stream is locked anew at random formats. The same seed gives the same run. Throws if the output is
/// not finite or the row's own format no longer locks.
SoakReport soak(const Row& row, double seconds, uint32_t seed);

}  // namespace qvapo::test
