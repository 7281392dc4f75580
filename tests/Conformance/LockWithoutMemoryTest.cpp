#include <gtest/gtest.h>

#include "Conformance/AllocationProbe.h"
#include "Effects/EqDynamics/OrimDunorEfxMod.h"
#include "Module/Keys/SpatialKeys.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

TEST(VolumeLevellerModule, PassesTheAudioWhenALockFindsNoMemory) {
    constexpr uint32_t kFrames = 256;
    const EfxFormat format{.sampleRate = 48000};
    const Audio input = noiseAudio(2, 2 * kFrames);
    const auto leveller = makeCom<COrimDunorEfxMod>();
    const PropVariant on(true);
    BOOL switching = FALSE;
    leveller->OnPropertyChanged(PKEY_QV_Tavon3D_7, &on, &switching);
    const LockedModule module(leveller, makeCom<SourceModule>(input), format, format, kFrames);

    WorkBuffer buffer(format, {.frames = kFrames});
    const auto nextLeftBlock = [&] {
        EXPECT_EQ(module->Process(kFrames, buffer.descriptor()), S_OK);
        const float* left = buffer.descriptor().data[kFrontLeft];
        return Signal(left, left + kFrames);
    };
    const auto second = input[0].begin() + kFrames;
    EXPECT_NE(nextLeftBlock(), Signal(input[0].begin(), second));
    {
        const AllocationProbe failingAtOnce(0);
        EXPECT_EQ(module->SetState(ModuleState::Prepare), S_OK);
    }
    EXPECT_EQ(nextLeftBlock(), Signal(second, input[0].end()));
}

}  // namespace
}  // namespace qvapo::test
