#pragma once

#include <xmmintrin.h>

namespace qvapo {

/// While one of these lives, its thread's results that would be denormal are 0. A recursive filter that
/// rings out otherwise ends in a cycle of denormals, each of which costs a hundred times a normal number.
/// The thread belongs to the audio engine, so its mode is put back afterwards.
class ScopedFlushToZero {
public:
    ScopedFlushToZero() { _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON); }
    ~ScopedFlushToZero() { _MM_SET_FLUSH_ZERO_MODE(saved_); }

    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    unsigned saved_ = _MM_GET_FLUSH_ZERO_MODE();
};

}  // namespace qvapo
