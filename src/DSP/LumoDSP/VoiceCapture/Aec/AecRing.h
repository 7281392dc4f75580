#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The sample rings of the echo canceller. No operation takes more samples than its ring holds.

namespace qvapo {

/// The whole samples in a time, which must not be negative.
constexpr uint32_t aec_samples_in(float ms, uint32_t sampleRate) {
    return static_cast<uint32_t>(static_cast<float>(sampleRate) * ms * 0.001f);
}

/// A circular buffer in its owner's memory, with a position for each side.
struct aec_ring {
    std::span<float> samples;
    size_t read = 0;
    size_t write = 0;

    /// `position`, moved either way by at most the length of the ring.
    size_t moved(size_t position, ptrdiff_t by) const {
        return (position + samples.size() + by) % samples.size();
    }
};

/// Silences the ring and puts its writer `delay` samples ahead of its reader.
void aec_ring_restart(aec_ring& ring, size_t delay);

/// Writes at the write position, and advances it.
void aec_ring_write(aec_ring& ring, const float* in, size_t n);

/// Reads from the read position, which stays. Returns the position that follows the samples.
size_t aec_ring_read(float* out, const aec_ring& ring, size_t n);

/// Writes, then reads, and advances both positions. `out` may be `in`.
void aec_ring_push_pull(float* out, const float* in, aec_ring& ring, size_t n);

/// out = (in - the samples from the read position on) * gain. `out` may be `in`.
void aec_ring_diff_scale(float* out, const float* in, const aec_ring& ring, float gain, size_t n);

}  // namespace qvapo
