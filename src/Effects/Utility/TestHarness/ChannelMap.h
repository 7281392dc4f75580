#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Which of the harness's channel buffers holds which speaker, and the layouts that it can name.

namespace qvapo {

/// The buffer of a speaker-mask bit, which is its channel position. Back centre and side left share
/// one; the speakers beside the centre and those overhead have none.
std::optional<size_t> channelBufferOf(size_t speakerSlot);

/// 0 for a layout without a speaker mask.
uint32_t LayoutIdToChannelMask(uint32_t layoutId);

/// Stereo for mask 0; kLayoutCount for a mask without a layout.
uint32_t ChannelMaskToLayoutId(uint32_t mask);

/// The buffers that a layout spans, but 1 for the lone centre; 0 for an unknown layout.
uint32_t LayoutChannelSlots(uint32_t layoutId);

/// -1 for an unknown layout.
int LayoutChannelCount(uint32_t layoutId);

}  // namespace qvapo
