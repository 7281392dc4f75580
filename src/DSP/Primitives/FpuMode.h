#pragma once

#include <xmmintrin.h>

#include <cstdint>

// The floating-point mode in which all our audio is computed, on the engine's threads and on our own.
//
// Every exception is masked and rounding is to nearest, so that no operation faults and no result depends
// on what the thread had been set to before. x87 arithmetic, which the runtime library's functions use and
// by which the 32-bit build returns floats, works at double precision. SSE arithmetic flushes denormal
// results to zero, and, where the processor has denormals-are-zero, reads denormal operands as zero: each
// denormal costs a hundred times a normal number. A recursive filter ringing out would make results of that
// size, and input at that size (1e-40, say) would make them of every operation on it.
//
// The difference to exact arithmetic lies below 1.2e-38, some 760 dB under full scale.

namespace qvapo::fpu {

inline constexpr uint16_t kX87MaskedNearestDouble = 0x23F;
inline constexpr uint32_t kMaskedNearestFlushToZero = 0x9F80;
inline constexpr uint32_t kDenormalsAreZero = 0x0040;
/// The sticky exception flags of MXCSR: status rather than mode, so never changed here.
inline constexpr uint32_t kExceptionFlags = 0x003F;

/// kMaskedNearestFlushToZero and kDenormalsAreZero, less any bit that this processor lacks (setting one
/// faults). The processor is asked once.
uint32_t processingMxcsr();

/// Puts the calling thread into the mode above and leaves it there, with its exception flags as they were.
void enterProcessingMode();

inline uint16_t x87ControlWord() {
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void setX87ControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

}  // namespace qvapo::fpu

namespace qvapo {

/// While one of these lives, its thread computes in the mode above. The thread may be the engine's, which
/// other objects share, so afterwards its own mode comes back: the x87 control word, and all of MXCSR but
/// the exception flags, which keep what was raised meanwhile, as any arithmetic would leave them.
class ScopedFpuMode {
public:
    ScopedFpuMode() { fpu::enterProcessingMode(); }
    ~ScopedFpuMode() {
        fpu::setX87ControlWord(savedX87_);
        _mm_setcsr((savedMxcsr_ & ~fpu::kExceptionFlags) | (_mm_getcsr() & fpu::kExceptionFlags));
    }

    ScopedFpuMode(const ScopedFpuMode&) = delete;
    ScopedFpuMode& operator=(const ScopedFpuMode&) = delete;

private:
    const uint32_t savedMxcsr_ = _mm_getcsr();
    const uint16_t savedX87_ = fpu::x87ControlWord();
};

}  // namespace qvapo
