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
    /// At a lock: for a module whose planes run slower than its stream, which is split into bands, lines
    /// for delays of up to `longest` frames of the planes, silent and with the delay at 0; for any other,
    /// none, and process() does nothing. Throws std::bad_alloc.
    void reserve(uint32_t planeRate, uint32_t streamRate, size_t longest);

    void setDelay(size_t frames) { lines_.setDelay(frames); }
    void clear() { lines_.clear(); }

    /// Delays `frames` of each upper band that the buffer has, from `offset` on.
    void process(const EfxBuffer& buffer, uint32_t offset, uint32_t frames);

private:
    ChannelDelay lines_;
    bool banded_ = false;
};

}  // namespace qvapo
