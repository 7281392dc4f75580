/*
 * Delays the upper bands in place, one line for each pair of band and speaker slot. reserve()
 * decides whether there are bands at all, and process() follows that decision.
 */
#include "Module/BandDelay.h"

#include <algorithm>
#include <array>

namespace qvapo {

void BandDelay::reserve(uint32_t planeRate, uint32_t streamRate, size_t longest) {
    // Planes at 48 kHz in a 96 kHz stream mean a split; equal rates mean a whole stream.
    banded_ = planeRate < streamRate;
    if (banded_)
        lines_.reserve(kSpeakerSlots * kUpperBands, longest);
    else
        lines_ = {};
}

void BandDelay::process(const EfxBuffer& buffer, uint32_t offset, uint32_t frames) {
    if (!banded_)
        return;
    std::array<float*, kSpeakerSlots * kUpperBands> planes{};
    for (size_t band = 0; band < kUpperBands; ++band) {
        const SpeakerSet& slots = buffer.band[band];
        for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
            // A lone channel repeats its bands in slot 0, which must not go through a second line.
            const bool repeated =
                slot == 0 && std::find(slots.begin() + 1, slots.end(), slots[0]) != slots.end();
            // The index depends on band and slot alone, so a channel meets its own history in each
            // block. Absent and repeated slots stay null.
            if (slots[slot] && !repeated)
                planes[band * kSpeakerSlots + slot] = slots[slot] + offset;
        }
    }
    lines_.process(planes, frames);
}

}  // namespace qvapo
