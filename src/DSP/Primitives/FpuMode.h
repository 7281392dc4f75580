#pragma once

#include <xmmintrin.h>

#include <array>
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

/// The x87 unit's control word, its status word with the exception flags, and the rest of its environment.
struct X87Environment {
    std::array<uint32_t, 7> words;
};

// Both clobber the register stack, so that no value lives on it across them: its tags are part of the
// environment, and must say "empty" on both sides.
inline X87Environment x87Environment() {
    X87Environment environment;
    asm volatile("fnstenv %0"
                 : "=m"(environment)
                 :
                 : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return environment;
}

/// Also clobbers memory, so that every store before it has happened and every load after it is yet to.
inline void setX87Environment(const X87Environment& environment) {
    asm volatile("fldenv %0"
                 :
                 : "m"(environment)
                 : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory");
}

}  // namespace qvapo::fpu

namespace qvapo {

/// While one of these lives, its thread computes in the mode above. The thread may be the engine's, which
/// other objects share, so afterwards its own mode comes back.
///
/// MXCSR comes back whole but for the exception flags, which keep what was raised meanwhile, as any
/// arithmetic would leave them: an SSE exception traps at the operation that raises it, never later.
/// An x87 flag is different: where the thread's word unmasks it, the flag alone makes the next waiting x87
/// operation fault, whoever raised it. Library functions (sines, logarithms, remainders) raise inexact,
/// underflow and invalid on x87 while ours are masked, so the x87 environment comes back as it was, its
/// flags with it. Clearing them instead would also clear what the thread had raised before.
///
/// The guard orders calls and memory, not arithmetic. The mode is entered by a call that the compiler
/// cannot see into, and left by an asm that clobbers memory: every call, and every load and store of memory
/// that a call could reach, stays on its side of each. Arithmetic on values in registers is not held. The
/// compiler takes the floating-point mode to be fixed, as C++ allows, so it may compute such a value (from
/// arguments, constants or locals whose address never escapes) before the mode is entered or after it is
/// left, where the thread's own mode may trap or keep denormals, or fold it while compiling. A barrier could
/// hold only the values named as its operands, so the guard attempts none.
///
/// What a guarded scope computes in floating point, it therefore computes in functions of other source
/// files, reached with their data in memory: the build optimises one file at a time, so none of them is
/// inlined into the scope. The scope itself, with whatever of its own file or of headers it calls, computes
/// no floating-point value, unless every operand is read from memory that a call could reach or from a
/// volatile object, and the result is written to such memory, all within the scope.
class ScopedFpuMode {
public:
    ScopedFpuMode() { fpu::enterProcessingMode(); }
    ~ScopedFpuMode() {
        fpu::setX87Environment(savedX87_);
        _mm_setcsr((savedMxcsr_ & ~fpu::kExceptionFlags) | (_mm_getcsr() & fpu::kExceptionFlags));
    }

    ScopedFpuMode(const ScopedFpuMode&) = delete;
    ScopedFpuMode& operator=(const ScopedFpuMode&) = delete;

private:
    const uint32_t savedMxcsr_ = _mm_getcsr();
    const fpu::X87Environment savedX87_ = fpu::x87Environment();
};

}  // namespace qvapo
