#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace qvapo {

/// At lock, a fresh core for each of `count` channels. Without the memory for them all there are none, and
/// the module passes the audio unprocessed, which is better than a stream that does not start.
template <class Core>
void reserveChannelCores(std::vector<Core>& cores, size_t count) noexcept {
    cores = std::vector<Core>();
    try {
        cores.resize(count);
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the vector empty.
    }
}

}  // namespace qvapo
