#pragma once

#include <cstddef>
#include <cstdint>

#include "DSP/Primitives/ChannelDelay.h"
#include "Module/EfxBuffer.h"

namespace qvapo {

/// Holds back the upper bands of a band-split stream by as much as a module's engine delays the main
/// planes, so that every band of every channel leaves the module in step. Only reserve() allocates.
class BandDelay {
public:
    /// For delays of up to `longest` frames of the planes; silent, with the delay at 0.
    /// Throws std::bad_alloc.
    void reserve(size_t longest) { lines_.reserve(kSpeakerSlots * kUpperBands, longest); }
    /// Frees the lines: a stream that is not band-split needs none.
    void release() { lines_ = {}; }

    void setDelay(size_t frames) { lines_.setDelay(frames); }
    void clear() { lines_.clear(); }

    /// Delays `frames` of each upper band that the buffer has, from `offset` on.
    void process(const EfxBuffer& buffer, uint32_t offset, uint32_t frames);

private:
    ChannelDelay lines_;
};

}  // namespace qvapo
