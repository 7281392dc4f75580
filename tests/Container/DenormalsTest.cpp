#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"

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

}  // namespace
}  // namespace qvapo::test
