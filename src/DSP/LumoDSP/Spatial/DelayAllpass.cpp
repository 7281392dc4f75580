#include "DSP/LumoDSP/Spatial/DelayAllpass.h"

namespace qvapo {

size_t runDelayAllpass(float* out, const float* in, size_t n, float gain, std::span<float> ring,
                       size_t cursor) {
    if (ring.empty()) {
        if (out != in)
            std::copy_n(in, n, out);
        return 0;
    }
    // Up to the end of the ring no sample depends on another, so each run vectorises.
    for (size_t done = 0; done < n;) {
        const size_t run = std::min(n - done, ring.size() - cursor);
        float* const stored = ring.data() + cursor;
        for (size_t i = 0; i < run; ++i) {
            const float x = in[done + i];
            const float y = gain * x + stored[i];
            stored[i] = x - gain * y;
            out[done + i] = y;
        }
        done += run;
        cursor = (cursor + run) % ring.size();
    }
    return cursor;
}

}  // namespace qvapo
