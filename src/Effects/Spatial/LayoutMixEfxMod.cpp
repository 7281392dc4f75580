/*
 * Gives a derived class's mix() separate input and output channels to work between. Each block is
 * pulled into a buffer with the input's layout, the output is silenced, and mix() gets both sets
 * of channels with masks made from the pointers that are there.
 */
#include "Effects/Spatial/LayoutMixEfxMod.h"

#include <algorithm>

namespace qvapo {
namespace {

constexpr std::array kLayouts{kMaskMono,    kMaskStereo,   kMask3Point0,    kMask3Point1,
                              kMaskQuad,    kMaskSurround, kMask5Point1,    kMask5Point1Side,
                              kMask6Point1, kMask7Point1,  kMask7Point1Wide};

uint32_t maskOf(const SpeakerSet& channels) {
    uint32_t mask = 0;
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot)
        mask |= channels[slot] ? speakerBit(slot) : 0;
    return mask;
}

}  // namespace

HRESULT CLayoutMixEfxMod::SetFormats(EfxFormat in, EfxFormat out) { return storeLayouts(in, out); }

HRESULT CLayoutMixEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    // The layouts on offer take only the rate from the proposal, yet one without a speaker mask is
    // refused.
    if (!proposed.isPlanarFloat() || proposed.channelMask == 0)
        return E_FAIL;
    return listLayouts(proposed.sampleRate, kLayouts, list);
}

HRESULT CLayoutMixEfxMod::reserve() {
    input_ = WorkBuffer(inFormat_, {.frames = frameCount_});
    return S_OK;
}

HRESULT CLayoutMixEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    // Channels that upstream leaves unwritten are then silent instead of repeating the last block.
    input_.clear();
    const HRESULT result = pullInto(input_, frames, buffer);
    if (FAILED(result))
        return result;

    const SpeakerSet in = input_.descriptor().realChannels();
    const SpeakerSet out = buffer.realChannels();
    // Must come before mix(), which may leave speakers unwritten.
    FillChannels(out, frames, 0.0f);
    mix({out, maskOf(out), in, maskOf(in), std::min(frames, buffer.frames)});
    return result;
}

}  // namespace qvapo
