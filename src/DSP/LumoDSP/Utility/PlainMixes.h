#pragma once

#include <cstdint>

#include "DSP/Primitives/Speakers.h"

// Mixes from any layout to any other that need no tuning. Each set has every channel once, and null for the
// speakers that it lacks. The output starts out silent, and is other memory than the input.

namespace qvapo {

/// Every speaker plays the sum of all channels.
void mix_all_to_each(const SpeakerSet& out, const SpeakerSet& in, uint32_t frames);

/// Every speaker plays the sum of the left, the right or the central channels; the LFE stays apart.
void mix_by_side(const SpeakerSet& out, const SpeakerSet& in, uint32_t frames);

/// A channel keeps its speaker if the output has it. Otherwise it goes to the front speaker of its side,
/// or to both at -3 dB.
void mix_missing_to_front(const SpeakerSet& out, const SpeakerSet& in, uint32_t frames);

}  // namespace qvapo
