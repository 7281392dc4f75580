#pragma once

#include <array>
#include <cstddef>

#include "DSP/Primitives/Float4.h"

// A recursive filter spends most of its time waiting for its own feedback, so four of them side by side in
// the lanes of a register cost no more than one.

namespace qvapo {

using FourOutputs = std::array<float*, 4>;
using FourInputs = std::array<const float*, 4>;

/// Passes n frames of four channels through `Float4 step(Float4)`, in order. Outputs may be inputs.
template <class Step>
[[gnu::always_inline]] inline void filterFourChannels(FourOutputs out, FourInputs in, size_t n, Step step) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 a = load4(in[0] + i), b = load4(in[1] + i), c = load4(in[2] + i), d = load4(in[3] + i);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        a = step(a);
        b = step(b);
        c = step(c);
        d = step(d);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        store4(out[0] + i, a);
        store4(out[1] + i, b);
        store4(out[2] + i, c);
        store4(out[3] + i, d);
    }
    for (; i < n; ++i) {
        const Float4 frame = step(Float4{in[0][i], in[1][i], in[2][i], in[3][i]});
        for (size_t lane = 0; lane < out.size(); ++lane)
            out[lane][i] = frame[lane];
    }
}

}  // namespace qvapo
