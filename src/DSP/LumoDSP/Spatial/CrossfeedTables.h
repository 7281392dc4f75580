#pragma once

#include "DSP/Primitives/Hsp/FilterStates.h"

namespace qvapo {

/// Loads the crosstalk canceller for two loudspeakers and clears its memory. Rates other than 48000,
/// 44100, 32000, 24000 and 22050 Hz leave the state as it is.
void SelectRateBiquadTables(HspCrossfeedState& state, uint32_t sampleRate);

}  // namespace qvapo
