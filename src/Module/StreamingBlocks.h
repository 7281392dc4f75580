#pragma once

#include <algorithm>

#include "DSP/Primitives/Streaming.h"
#include "Module/EfxBuffer.h"

// How a module hands its buffer to a streaming DSP object.

namespace qvapo {

/// What an object is built for, until the negotiation tells its format.
inline constexpr StreamFormat kStereoStartFormat{48000, kSampleTypeFloat, 2, kMaskStereo};

inline StreamFormat toStreamFormat(const EfxFormat& format) {
    return {format.sampleRate, kSampleTypeFloat, format.channelCount, format.channelMask};
}

/// Has `source` work in place on `block`, at most `chunkFrames` at a time. A last chunk of fewer than
/// `fewestFrames` is left as it is.
inline void readInChunks(CStreamingSource& source, _AUDIOBUFFER block, uint32_t chunkFrames,
                         uint32_t fewestFrames = 1) {
    for (uint32_t left = block.frames; left >= fewestFrames;) {
        const uint32_t frames = block.frames = std::min(left, chunkFrames);
        source.Read(block);
        advanceChannels(block.channels, frames);
        left -= frames;
    }
}

}  // namespace qvapo
