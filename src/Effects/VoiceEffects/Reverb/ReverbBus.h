#pragma once

#include <cstdint>

#include "DSP/Primitives/Speakers.h"

// Between a stream's speakers and the reverb, which takes one channel and gives four. `speakers` is null
// for those that take no part. Processing thread.

namespace qvapo {

/// Adds every speaker to the send.
void mixReverbSend(float* send, const SpeakerSet& speakers, uint32_t frames);

/// Adds to each of the speakers, whose layout is `mask`, its share of the quad `wet`. Overwrites `scratch`,
/// and for a mono layout the front pair of `wet`.
void mixReverbReturn(const SpeakerSet& speakers, uint32_t mask, const SpeakerSet& wet, float gain,
                     float* scratch, uint32_t frames);

}  // namespace qvapo
