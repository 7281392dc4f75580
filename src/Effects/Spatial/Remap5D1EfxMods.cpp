/*
 * Exchanges the side and back pairs of a 5.1 stream by rearranging channel pointers. SetFormats
 * turns this on only for the exact masks given at construction. Process then hands upstream a
 * rearranged copy of the caller's descriptor, so that upstream writes into the caller's own sample
 * memory, and afterwards brings back just the status and the frame count.
 */
#include "Effects/Spatial/Remap5D1EfxMods.h"

#include <algorithm>
#include <utility>

namespace qvapo {
namespace {

/// Puts the side pair in the back pair's compact positions, and the back pair in the two after them.
void exchangeCompactPairs(ChannelSet& compact, const SpeakerSet& slots) {
    std::ranges::copy(std::array{slots[kSideLeft], slots[kSideRight], slots[kBackLeft], slots[kBackRight]},
                      compact.begin() + kBackLeft);
}

void exchangePairs(SpeakerSet& slots, ChannelSet& compact) {
    // This must come before the swaps, because it reads the slots in their old order. After them
    // it would put the back pair first again.
    exchangeCompactPairs(compact, slots);
    std::swap(slots[kBackLeft], slots[kSideLeft]);
    std::swap(slots[kBackRight], slots[kSideRight]);
}

}  // namespace

HRESULT C5D1RemapEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    const bool accepted = differOnlyInLayout(in, out);
    remapping_ = accepted && in.channelMask == fromMask_ && out.channelMask == toMask_;
    return accepted ? storeFormats(in, out) : E_FAIL;
}

HRESULT C5D1RemapEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return listFor(fromMask_, proposed, list);
}

HRESULT C5D1RemapEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return listFor(toMask_, proposed, list);
}

// Side speakers are never allowed at the end with the back ones, so the modules there need not know them.
HRESULT C5D1RemapEfxMod::listFor(uint32_t mask, const EfxFormat& proposed, FormatList& list) {
    if (!proposed.isPlanarFloat())
        return E_FAIL;
    if (proposed.channelMask == kMask5Point1Side)
        return mask == kMask5Point1 ? listLayouts(proposed.sampleRate, std::array{kMask5Point1}, list)
                                    : E_FAIL;
    // With back speakers at the other end, this end may have the same layout and pass through, or
    // side speakers and be remapped. The back layout is listed first.
    if (proposed.channelMask == kMask5Point1 && mask == kMask5Point1Side)
        return listLayouts(proposed.sampleRate, std::array{kMask5Point1, kMask5Point1Side}, list);
    return listFormats(Formats::PlanarFloat, proposed, list);
}

HRESULT C5D1RemapEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!remapping_)
        return pull(frames, buffer);

    EfxBuffer remapped = buffer;
    // The count starts from zero, so the one copied back below is what the pull reported, not what
    // the caller's descriptor held before.
    remapped.frames = 0;
    exchangePairs(remapped.data, remapped.compactData);
    exchangeCompactPairs(remapped.compactAux, remapped.aux);
    for (size_t band = 0; band < kUpperBands; ++band)
        exchangePairs(remapped.band[band], remapped.compactBand[band]);

    const HRESULT result = pull(frames, remapped);
    if (SUCCEEDED(result)) {
        buffer.status = remapped.status;
        buffer.frames = remapped.frames;
    }
    return result;
}

}  // namespace qvapo
