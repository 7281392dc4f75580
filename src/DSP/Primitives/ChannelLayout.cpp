#include "DSP/Primitives/ChannelLayout.h"

namespace qvapo {

// Speaker bits, slot mask, channels, slots, full-range channels, wave mask.
constinit const std::array<dsp_channel_layout, kLayoutCount> g_channelLayoutTable{{
    {0x003, 0x003, 2, 2, 2, 0x003},  // stereo
    {0x003, 0x003, 2, 2, 2, 0x003},  // stereo
    {0x00B, 0x00B, 3, 4, 2, 0x00B},  // 2.1
    {0x007, 0x007, 3, 3, 3, 0x007},  // 3.0
    {0x00F, 0x00F, 4, 4, 3, 0x00F},  // 3.1
    {0x033, 0x033, 4, 6, 4, 0x033},  // quad
    {0x03B, 0x03B, 5, 6, 4, 0x03B},  // 4.1
    {0x037, 0x037, 5, 6, 5, 0x037},  // 5.0
    {0x03F, 0x03F, 6, 6, 5, 0x03F},  // 5.1
    {0x137, 0x077, 6, 7, 6, 0x137},  // 6.0
    {0x13F, 0x07F, 7, 7, 6, 0x13F},  // 6.1
    {0x0F7, 0x0F7, 7, 8, 7, 0x637},  // 7.0
    {0x0FF, 0x0FF, 8, 8, 7, 0x63F},  // 7.1
    {0x001, 0x001, 1, 1, 1, 0x001},  // one channel
    {0x003, 0x003, 2, 2, 2, 0},      // two channels
    {0x004, 0x004, 1, 3, 1, 0x004},  // centre
    {0x002, 0x002, 1, 2, 1, 0x002},  // right
    {0x1FF, 0x7FF, 11, 11, 11, 0},   // eleven channels
    {0x107, 0x047, 4, 7, 4, 0},      // surround
    {0x0CF, 0x0CF, 6, 8, 5, 0},      // 5.1 with side speakers
}};

const dsp_channel_layout* dsp_get_channel_layout(uint32_t id) {
    return id < kLayoutCount ? &g_channelLayoutTable[id] : nullptr;
}

}  // namespace qvapo
