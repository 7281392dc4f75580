#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace qvapo {

/// The storage of a delay of at most N samples. Its owner decides where the position wraps.
template <class Sample, size_t N>
struct CDelayBuffer {
    std::array<Sample, N> data{};
    size_t position = 0;

    void clear() {
        data.fill(Sample{});
        position = 0;
    }

    // For owners that use all N samples as a ring. `n` and `back` are at most N.

    void Write(const Sample* in, size_t n) {
        const size_t beforeWrap = std::min(n, N - position);
        std::copy_n(in, beforeWrap, data.data() + position);
        std::copy_n(in + beforeWrap, n - beforeWrap, data.data());
        position = (position + n) % N;
    }

    /// Copies out the `n` samples that start `back` samples before the write position.
    void Read(Sample* out, size_t back, size_t n) const {
        const size_t start = (position + N - back) % N;
        const size_t beforeWrap = std::min(n, N - start);
        std::copy_n(data.data() + start, beforeWrap, out);
        std::copy_n(data.data(), n - beforeWrap, out + beforeWrap);
    }

    /// `delay` + `n` is at most N.
    void DelayInPlace(Sample* block, size_t delay, size_t n) {
        Write(block, n);
        Read(block, delay + n, n);
    }
};

}  // namespace qvapo
