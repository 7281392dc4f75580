/*
 * Moves blocks of samples through a circular buffer, splitting each at the wrap into two plain
 * runs. The distance between the write and read positions is the delay, set by a restart and kept
 * as long as both advance by the same amounts.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/AecRing.h"

#include <algorithm>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

/// Calls visit(samples, done, count) for the runs before and after the wrap. Returns where they end.
template <class Visit>
size_t forEachRun(const aec_ring& ring, size_t position, size_t n, Visit visit) {
    // In a ring of 512, 200 samples from position 400 make runs of 112 and 88. `n` must not exceed
    // the ring's size, or the second run would pass its end.
    const size_t first = std::min(n, ring.samples.size() - position);
    visit(ring.samples.data() + position, size_t{0}, first);
    visit(ring.samples.data(), first, n - first);
    return ring.moved(position, static_cast<ptrdiff_t>(n));
}

}  // namespace

void aec_ring_restart(aec_ring& ring, size_t delay) {
    std::ranges::fill(ring.samples, 0.0f);
    ring.read = 0;
    // The position is not wrapped here, so the delay must lie within the ring.
    ring.write = delay;
}

void aec_ring_write(aec_ring& ring, const float* in, size_t n) {
    ring.write = forEachRun(ring, ring.write, n, [=](float* run, size_t done, size_t count) {
        std::copy_n(in + done, count, run);
    });
}

// Leaves the ring as it is and returns the position after the block, for the caller to store or
// ignore.
size_t aec_ring_read(float* out, const aec_ring& ring, size_t n) {
    return forEachRun(ring, ring.read, n, [=](const float* run, size_t done, size_t count) {
        std::copy_n(run, count, out + done);
    });
}

void aec_ring_push_pull(float* out, const float* in, aec_ring& ring, size_t n) {
    // Writing first makes delays shorter than `n` work, as part of the output is then this very
    // input.
    aec_ring_write(ring, in, n);
    ring.read = aec_ring_read(out, ring, n);
}

void aec_ring_diff_scale(float* out, const float* in, const aec_ring& ring, float gain, size_t n) {
    forEachRun(ring, ring.read, n, [=](const float* run, size_t done, size_t count) {
        dsp_difference_scaled(out + done, in + done, run, count, gain);
    });
}

}  // namespace qvapo
