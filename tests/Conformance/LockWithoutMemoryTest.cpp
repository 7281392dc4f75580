/*
 * Plays one noise signal through each listed module in two blocks, the first after an ordinary
 * lock and the second after a Prepare in which memory runs out. The first block has to differ from
 * its input and the second has to equal it sample for sample. Both are needed: without the first,
 * a module that was never switched on would pass.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Conformance/AllocationProbe.h"
#include "Effects/EqDynamics/OrimDunorEfxMod.h"
#include "Effects/VoiceCapture/KeyClickEfxMod.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

struct ModuleCase {
    const char* name;
    std::function<ComPtr<IAPOEfxMod>()> create;
    PROPERTYKEY enable;
};

// Modules whose cores, one a channel, are a nicety: a lock without memory for them leaves them without
// cores, and the stream starts with the audio as it comes.
TEST(LockWithoutMemory, LeavesTheModulesThatCanDoWithoutCoresPassingTheAudio) {
    const ModuleCase cases[] = {
        {"volume leveller", [] { return makeCom<COrimDunorEfxMod>(); }, PKEY_QV_Tavon3D_7},
        {"key click", [] { return makeCom<CKeyClickNSEfxMod>(); }, kKeyClickEnableKey},
    };
    constexpr uint32_t kFrames = 256;
    const EfxFormat format{.sampleRate = 48000};
    const Audio input = noiseAudio(2, 2 * kFrames);
    for (const auto& [name, create, enable] : cases) {
        SCOPED_TRACE(name);
        const ComPtr<IAPOEfxMod> effect = create();
        const PropVariant on(true);
        BOOL switching = FALSE;
        effect.as<IAPOEfxModNotifySink>()->OnPropertyChanged(enable, &on, &switching);
        const LockedModule module(effect, makeCom<SourceModule>(input), format, format, kFrames);

        WorkBuffer buffer(format, {.frames = kFrames});
        const auto nextLeftBlock = [&] {
            EXPECT_EQ(module->Process(kFrames, buffer.descriptor()), S_OK);
            const float* left = buffer.descriptor().data[kFrontLeft];
            return Signal(left, left + kFrames);
        };
        // Splits the 512 input samples of the left channel at 256, where the first block ends and
        // the second starts.
        const auto second = input[0].begin() + kFrames;
        EXPECT_NE(nextLeftBlock(), Signal(input[0].begin(), second));
        {
            // Fails allocation number 0, the first one. The probe's scope ends before the next
            // block is read, because the Signal that holds the block needs memory itself.
            const AllocationProbe failingAtOnce(0);
            EXPECT_EQ(module->SetState(ModuleState::Prepare), S_OK);
        }
        EXPECT_EQ(nextLeftBlock(), Signal(second, input[0].end()));
    }
}

}  // namespace
}  // namespace qvapo::test
