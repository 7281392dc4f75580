#include "DSP/Primitives/FpuMode.h"

#include <gtest/gtest.h>
#include <pmmintrin.h>

#include <thread>

namespace qvapo::test {
namespace {

constexpr uint32_t kFlags = _MM_EXCEPT_MASK;

struct ThreadMode {
    uint32_t mxcsr = 0;
    uint16_t x87 = 0;
};

ThreadMode modeNow() { return {_mm_getcsr(), fpu::x87ControlWord()}; }

void setMode(ThreadMode mode) {
    _mm_setcsr(mode.mxcsr);
    fpu::setX87ControlWord(mode.x87);
}

uint16_t x87Flags() {
    uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    return status & 0x3F;
}

/// The square root of -1 on x87, as a library function might take it: invalid.
void x87InvalidOperation() {
    volatile double minusOne = -1, root = 0;
    asm volatile("fldl %1\n\tfsqrt\n\tfstpl %0" : "=m"(root) : "m"(minusOne) : "st");
}

/// What a guard leaves behind, and what the thread computes and reads while it lives.
struct Observed {
    ThreadMode inside, afterInner, after;
    uint16_t x87FlagsAfter = 0xFF;
    float flushedProduct = -1, productOfASubnormal = -1;
};

Observed observeFrom(ThreadMode start) {
    Observed seen;
    std::thread([&] {
        volatile float small = 1e-20f, subnormal = 1e-40f, large = 1e30f;
        setMode(start);
        {
            const ScopedFpuMode mode;
            seen.inside = modeNow();
            seen.flushedProduct = small * small;           // 1e-40: underflows
            seen.productOfASubnormal = subnormal * large;  // 1e-10, were the operand read as it is
            x87InvalidOperation();
            { const ScopedFpuMode inner; }
            seen.afterInner = modeNow();
        }
        seen.after = modeNow();
        seen.x87FlagsAfter = x87Flags();
        asm volatile("fnclex");  // so that a flag left behind fails the test rather than trapping it
        setMode({0x1F80, 0x37F});
    }).join();
    return seen;
}

TEST(ScopedFpuMode, ComputesInTheProcessingModeAndGivesTheThreadAllOfItsOwnBack) {
    constexpr uint32_t kRoundDown = 0x2000, kRoundUp = 0x4000, kDivideByZeroUnmasked = 0x1D80;
    const ThreadMode starts[] = {
        {0x1F80, 0x37F},  // as a thread begins
        // Another object's leftovers: a trap for division by zero, a rounding mode, an inexact result, and
        // x87 arithmetic in single precision rounding towards zero.
        {kDivideByZeroUnmasked | kRoundDown | _MM_EXCEPT_INEXACT, 0xC7F},
        {0x1F80 | kRoundUp | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON | _MM_EXCEPT_OVERFLOW, 0x27F},
        // x87 invalid unmasked: an invalid flag left raised would fault the thread's next x87 operation.
        {0x1F80, 0x37E},
    };
    for (const ThreadMode& start : starts) {
        SCOPED_TRACE(testing::Message() << std::hex << start.mxcsr << " " << start.x87);
        const Observed seen = observeFrom(start);

        EXPECT_EQ(seen.inside.mxcsr & ~kFlags, 0x9FC0u) << "masked, nearest, both denormal modes";
        EXPECT_EQ(seen.inside.x87 & 0xF3F, 0x23F) << "masked, nearest, double precision";
        EXPECT_EQ(seen.flushedProduct, 0);
        EXPECT_EQ(seen.productOfASubnormal, 0);
        EXPECT_EQ(seen.afterInner.mxcsr & ~kFlags, 0x9FC0u) << "an inner guard gives back the outer's mode";

        EXPECT_EQ(seen.after.mxcsr & ~kFlags, start.mxcsr & ~kFlags);
        EXPECT_EQ(seen.after.x87, start.x87);
        EXPECT_EQ(seen.x87FlagsAfter, 0) << "the x87 flags as the thread had them: none";
        EXPECT_EQ(seen.after.mxcsr & kFlags,
                  (start.mxcsr & kFlags) | _MM_EXCEPT_UNDERFLOW | _MM_EXCEPT_INEXACT)
            << "flags stay raised, the thread's own and the underflow meanwhile; none for the subnormal";
    }
}

}  // namespace
}  // namespace qvapo::test
