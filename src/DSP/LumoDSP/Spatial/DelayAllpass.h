#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace qvapo {

/// Runs the all-pass (g + z^-D) / (1 + g z^-D), D being the size of `ring`, and returns the new cursor.
/// `out` may be `in`. An empty ring passes the signal through.
size_t runDelayAllpass(float* out, const float* in, size_t n, float gain, std::span<float> ring,
                       size_t cursor);

/// A decorrelating all-pass around a delay of up to `MaxDelay` samples. Processing thread.
template <size_t MaxDelay>
class DelayAllpass {
public:
    /// Also forgets the signal. A longer delay than `MaxDelay` is cut to it.
    void configure(float gain, size_t delaySamples) {
        gain_ = gain;
        delay_ = std::min(delaySamples, MaxDelay);
        clear();
    }

    void clear() {
        ring_.fill(0);
        cursor_ = 0;
    }

    void process(float* out, const float* in, size_t n) {
        cursor_ = runDelayAllpass(out, in, n, gain_, {ring_.data(), delay_}, cursor_);
    }

private:
    std::array<float, MaxDelay> ring_{};
    size_t delay_ = 0;
    size_t cursor_ = 0;
    float gain_ = 0;
};

}  // namespace qvapo
