#include "DSP/Primitives/FpuMode.h"

#include <immintrin.h>

#include <array>
#include <atomic>

#include "Platform/RealTime.h"

namespace qvapo::fpu {
namespace {

/// The bits of MXCSR that this processor has.
[[gnu::target("fxsr")]] uint32_t supportedMxcsrBits() {
    constexpr size_t kMaskWord = 7;
    constexpr uint32_t kMaskOfEarlyProcessors = 0xFFBF;  // they leave the word 0
    alignas(16) std::array<uint32_t, 128> image{};
    _fxsave(image.data());
    return image[kMaskWord] != 0 ? image[kMaskWord] : kMaskOfEarlyProcessors;
}

}  // namespace

// Neither a lock nor an order of initialisation: every thread that finds 0 asks, and all get one answer.
QVAPO_RT_CODE uint32_t processingMxcsr() {
    static constinit std::atomic<uint32_t> known{0};
    uint32_t mxcsr = known.load(std::memory_order_relaxed);
    if (mxcsr == 0) {
        mxcsr = (kMaskedNearestFlushToZero | kDenormalsAreZero) & supportedMxcsrBits();
        known.store(mxcsr, std::memory_order_relaxed);
    }
    return mxcsr;
}

QVAPO_RT_CODE void enterProcessingMode() {
    setX87ControlWord(kX87MaskedNearestDouble);
    _mm_setcsr(processingMxcsr() | (_mm_getcsr() & kExceptionFlags));
}

}  // namespace qvapo::fpu
