/*
 * Reserves zeroed, aligned sample memory and maps the channel planes onto it.
 */
#include "Module/WorkBuffer.h"

#include <algorithm>

namespace qvapo {

WorkBuffer::WorkBuffer(const EfxFormat& format, const PlaneSizes& planes) : capacity_(planes.frames) {
    const size_t floats = format.channelCount * planes.floatsPerChannel();
    // Rounds up to whole groups of four: 10 floats take 3.
    memory_.resize(floats / 4 + 1);
    samples_ = {reinterpret_cast<float*>(memory_.data()), floats};
    descriptor_ = MapChannelBuffers(format, samples_.data(), planes);
}

void WorkBuffer::clear() { std::ranges::fill(samples_, 0.0f); }

}  // namespace qvapo
