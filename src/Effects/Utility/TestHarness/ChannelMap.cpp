/*
 * Translates between speaker bits, the harness's buffer numbers, wave masks and layout ids; all
 * but the buffer numbers come from the DSP layout table.
 */
#include "Effects/Utility/TestHarness/ChannelMap.h"

#include "DSP/Primitives/ChannelLayout.h"
#include "DSP/Primitives/Speakers.h"

namespace qvapo {

std::optional<size_t> channelBufferOf(size_t speakerSlot) {
    switch (speakerSlot) {
        case kBackCentre:
        case kSideLeft: return 6;
        case kSideRight: return 7;
        default: return speakerSlot <= kBackRight ? std::optional(speakerSlot) : std::nullopt;
    }
}

uint32_t LayoutIdToChannelMask(uint32_t layoutId) {
    const dsp_channel_layout* layout = dsp_get_channel_layout(layoutId);
    return layout ? layout->waveMask : 0;
}

uint32_t ChannelMaskToLayoutId(uint32_t mask) {
    uint32_t id = DSP_LAYOUT_STEREO_ALT;
    // Ids are tried upwards from the stereo one, so the lowest id from there on wins if two share
    // a mask. Mask 0 skips the search and keeps the starting id.
    while (mask != 0 && id < kLayoutCount && LayoutIdToChannelMask(id) != mask)
        ++id;
    return id;
}

uint32_t LayoutChannelSlots(uint32_t layoutId) {
    if (layoutId == DSP_LAYOUT_CENTRE)
        return 1;
    const dsp_channel_layout* layout = dsp_get_channel_layout(layoutId);
    return layout ? layout->slots : 0;
}

int LayoutChannelCount(uint32_t layoutId) {
    const dsp_channel_layout* layout = dsp_get_channel_layout(layoutId);
    return layout ? static_cast<int>(layout->channels) : -1;
}

}  // namespace qvapo
