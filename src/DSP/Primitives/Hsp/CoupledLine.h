#pragma once

#include <algorithm>
#include <cstdint>

namespace qvapo::hsp {

/// The buffers of one channel of a cross-coupled FIR.
struct CoupledLine {
    const float* in;
    float* out;
    float* history;
    float* work;
};

/// Lays each history and n zeros into its work line, runs `step` (which has the form of
/// `CrossCoupledFirStep`) and takes the new histories and the outputs from the lines.
template <typename Step>
void runCrossCoupled(Step step, CoupledLine a, CoupledLine b, uint32_t n, const float* coefs,
                     uint32_t order) {
    if (n == 0)
        return;
    for (const CoupledLine& line : {a, b})
        std::fill_n(std::copy_n(line.history, order, line.work), n, 0.0f);
    step(a.work, b.work, a.in, b.in, n, coefs, order);
    for (const CoupledLine& line : {a, b}) {
        std::copy_n(line.work + n, order, line.history);
        std::copy_n(line.work + order, n, line.out);
    }
}

}  // namespace qvapo::hsp
