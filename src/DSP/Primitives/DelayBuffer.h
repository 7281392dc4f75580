#pragma once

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
};

}  // namespace qvapo
