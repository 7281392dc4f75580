#pragma once

#include <span>
#include <vector>

#include "Module/EfxBuffer.h"

namespace qvapo {

/// Sample memory of a module's own, aligned to 16 bytes, together with its descriptor. A module that
/// cannot work in its caller's buffer pulls into one of these. Reserved at lock.
class WorkBuffer {
public:
    WorkBuffer() = default;

    /// Zero-filled room for every channel of `format`. Throws std::bad_alloc.
    WorkBuffer(const EfxFormat& format, const PlaneSizes& planes);

    WorkBuffer(WorkBuffer&&) = default;
    WorkBuffer& operator=(WorkBuffer&&) = default;

    /// The frames that each channel holds; 0 while nothing is reserved.
    uint32_t capacity() const { return capacity_; }

    EfxBuffer& descriptor() { return descriptor_; }
    const EfxBuffer& descriptor() const { return descriptor_; }

    /// All planes of all channels.
    std::span<float> samples() { return samples_; }

    void clear();

private:
    struct alignas(16) Lanes {
        float lane[4];
    };

    std::vector<Lanes> memory_;
    std::span<float> samples_;
    EfxBuffer descriptor_;
    uint32_t capacity_ = 0;
};

}  // namespace qvapo
