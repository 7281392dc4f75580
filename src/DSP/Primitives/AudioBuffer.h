#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "DSP/Primitives/Streaming.h"

namespace qvapo {

/// An _AUDIOBUFFER that owns a block for every speaker slot. Each starts on a 16-byte boundary and is padded
/// to a multiple of four frames. Allocate before streaming starts.
template <class Sample>
class CAudioBuffer : public _AUDIOBUFFER {
public:
    /// Replaces the storage by silence of `frameCount` frames. Without enough memory it returns false and
    /// leaves the buffer with no frames and no channels.
    [[nodiscard]] bool allocate(uint32_t frameCount) {
        storage_.reset();
        channels = {};
        frames = 0;

        const size_t groupsPerChannel = frameCount / kGroupFrames + (frameCount % kGroupFrames != 0 ? 1 : 0);
        if (groupsPerChannel > kMaxGroups / kSpeakerSlots)
            return false;
        storage_.reset(new (std::nothrow) Group[kSpeakerSlots * groupsPerChannel]());
        if (!storage_)
            return false;

        for (size_t slot = 0; slot < kSpeakerSlots; ++slot)
            channels[slot] = reinterpret_cast<Sample*>(storage_.get() + slot * groupsPerChannel);
        frames = frameCount;
        return true;
    }

    bool isAllocated() const { return storage_ != nullptr; }

private:
    static constexpr size_t kGroupFrames = 4;

    struct alignas(16) Group {
        Sample samples[kGroupFrames];
    };

    static constexpr size_t kMaxGroups = std::numeric_limits<ptrdiff_t>::max() / sizeof(Group);

    std::unique_ptr<Group[]> storage_;
};

}  // namespace qvapo
