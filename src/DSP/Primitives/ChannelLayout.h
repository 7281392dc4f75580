#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvapo {

/// The layout ids of the cores. An id without a note names its speakers in the usual x.y way.
enum dsp_layout_id : uint32_t {
    DSP_LAYOUT_STEREO = 0,
    DSP_LAYOUT_STEREO_ALT = 1,  ///< the same channels as DSP_LAYOUT_STEREO
    DSP_LAYOUT_2_1 = 2,
    DSP_LAYOUT_3_0 = 3,
    DSP_LAYOUT_3_1 = 4,
    DSP_LAYOUT_QUAD = 5,
    DSP_LAYOUT_4_1 = 6,
    DSP_LAYOUT_5_0 = 7,
    DSP_LAYOUT_5_1 = 8,
    DSP_LAYOUT_6_0 = 9,
    DSP_LAYOUT_6_1 = 10,
    DSP_LAYOUT_7_0 = 11,
    DSP_LAYOUT_7_1 = 12,
    DSP_LAYOUT_ONE_CHANNEL = 13,   ///< position 0 only
    DSP_LAYOUT_TWO_CHANNELS = 14,  ///< positions 0 and 1, standing for no speakers
    DSP_LAYOUT_CENTRE = 15,
    DSP_LAYOUT_RIGHT = 16,
    DSP_LAYOUT_ELEVEN_CHANNELS = 17,
    DSP_LAYOUT_SURROUND = 18,  ///< FL, FR, FC, BC
    DSP_LAYOUT_5_1_SIDE = 19,
};

inline constexpr size_t kLayoutCount = 20;

/// Which channel positions (the indices of a ChannelSet) a layout occupies.
struct dsp_channel_layout {
    uint32_t speakerBits;        ///< FL, FR, FC, LFE, BL, BR, SL, SR, BC from bit 0 up
    uint32_t slotMask;           ///< bit i: position i is in use; BC sits at position 6
    uint32_t channels;           ///< positions in use
    uint32_t slots;              ///< highest position in use + 1
    uint32_t fullRangeChannels;  ///< channels other than LFE
    uint32_t waveMask;           ///< the speaker mask for a wave file; 0 where there is none

    constexpr bool hasSlot(size_t position) const { return (slotMask >> position & 1) != 0; }

    /// The layout as one word: 9 speaker bits, 11 slot bits, then the three counts of 4 bits each.
    constexpr uint32_t descriptor() const {
        return speakerBits | slotMask << 9 | channels << 20 | slots << 24 | fullRangeChannels << 28;
    }
};

extern const std::array<dsp_channel_layout, kLayoutCount> g_channelLayoutTable;

/// Null for an id that names no layout. Negative ids convert to such ones.
const dsp_channel_layout* dsp_get_channel_layout(uint32_t id);

}  // namespace qvapo
