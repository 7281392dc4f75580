#pragma once

#include "Support/Meters.h"

namespace qvapo::test {

/// The level of `output` over that of `input` in dB, between two times.
inline double levelChangeDb(Samples output, Samples input, double fromSeconds, double toSeconds,
                            double sampleRate) {
    const auto first = static_cast<size_t>(fromSeconds * sampleRate + 0.5);
    const auto frames = static_cast<size_t>(toSeconds * sampleRate + 0.5) - first;
    return rmsDb(slice(output, first, frames)) - rmsDb(slice(input, first, frames));
}

}  // namespace qvapo::test
