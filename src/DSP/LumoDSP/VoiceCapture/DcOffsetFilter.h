#pragma once

#include <cstddef>
#include <cstdint>

namespace qvapo {

/// What the filter remembers of one channel.
struct DcOffsetHistory {
    float x1 = 0, x2 = 0;
    float y1 = 0, y2 = 0;

    /// Follows a block that passes unfiltered, so that filtering can start after it without a step.
    void track(const float* samples, size_t frames);
};

/// A second-order high-pass at 5 Hz with a Q of 2, so 6 dB up at its corner and flat from 50 Hz. It
/// sums in double precision, because its poles lie within a thousandth of z = 1.
///
/// Designed while the stream stands still, run on the processing thread.
class DcOffsetFilter {
public:
    void design(uint32_t sampleRate);

    /// Filters one channel in place.
    void process(DcOffsetHistory& history, float* samples, size_t frames) const;

private:
    double b0_ = 0, b1_ = 0;  // b2 equals b0
    double a1_ = 0, a2_ = 0;
};

}  // namespace qvapo
