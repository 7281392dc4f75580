#pragma once

#include <algorithm>

#include "Module/EfxBuffer.h"

namespace qvapo {

/// The channels of a per-channel buffer as a wave file of its format holds them: those of the mask, or
/// without a mask the first ones.
class FileChannels {
public:
    FileChannels(const EfxBuffer& buffer, const EfxFormat& format)
        : list_(buffer, format.channelMask != 0 ? format.channelMask : ~0u),
          count_(std::min<size_t>(list_.size(), format.channelCount)) {}

    std::span<float* const> buffers() const { return {list_.begin(), count_}; }

private:
    ChannelList list_;
    size_t count_;
};

}  // namespace qvapo
