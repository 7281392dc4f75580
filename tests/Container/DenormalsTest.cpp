#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "DSP/Primitives/FpuMode.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/ModeProbe.h"

namespace qvapo::test {
namespace {

// Processors differ widely in what denormals cost, so this asks the status register, not the clock.
TEST(Denormals, ALongSilenceComputesWithNoneAndTheThreadKeepsItsMode) {
    const unsigned mode = _mm_getcsr() & ~_MM_EXCEPT_MASK;
    Chain chain({EFXNODE_VANTRIX}, stereo(48000),
                {{QVPKEY_Vantrix_Enable, true}});  // its envelopes decay freely
    chain.process(noiseAudio(2, 24000, 0.5));
    chain.settle(40);

    _MM_SET_EXCEPTION_STATE(0);
    chain.settle();
    EXPECT_EQ(_MM_GET_EXCEPTION_STATE() & _MM_EXCEPT_DENORM, 0u);
    EXPECT_EQ(_mm_getcsr() & ~_MM_EXCEPT_MASK, mode);
}

// The engine's thread is shared with other objects, which may leave it in any mode. What a module designs at
// lock is computed in the mode of the calls that use it.
TEST(Denormals, TheLockAndEveryCallComputeInTheProcessingModeAndTheThreadGetsItsOwnBack) {
    const auto probe = makeCom<ModeProbe>();
    uint32_t mxcsrAfter = 0;
    uint16_t x87After = 0;
    {
        const ForeignMode foreign;
        Chain chain({EFXNODE_PASSTHRU}, stereo(48000), {},
                    {.createModule = [&](ModuleId id) { return id == EFXNODE_PASSTHRU ? probe : nullptr; }});
        Signal buffer(size_t{chain.callFrames()} * 2, 1e-40f);
        chain.processCall(buffer.data(), buffer.data(), chain.callFrames());
        mxcsrAfter = _mm_getcsr() & ~_MM_EXCEPT_MASK;
        x87After = fpu::x87ControlWord();
    }

    for (const auto& [seenMxcsr, seenX87] :
         {std::pair{probe->mxcsrAtLock, probe->x87AtLock}, {probe->mxcsr, probe->x87}}) {
        EXPECT_EQ(seenMxcsr, 0x9FC0u) << "masked, nearest, flush-to-zero, denormals-are-zero";
        EXPECT_EQ(seenX87, 0x23F) << "masked, nearest, double precision";
    }
    EXPECT_EQ(mxcsrAfter, ForeignMode::kMxcsr);
    EXPECT_EQ(x87After, ForeignMode::kX87);
}

}  // namespace
}  // namespace qvapo::test
