#include "Container/Chain/EffectFactory.h"

#include <gtest/gtest.h>

#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

TEST(EffectFactory, HasAModuleForEveryId) {
    for (ModuleId id = 0; id <= EFXMOD_DATA_INJECT + 1; ++id) {
        const ComPtr<IAPOEfxMod> created = CreateEffectModule(id, nullptr);
        ASSERT_TRUE(created) << id;
        created->Uninitialize();
    }
}

TEST(EffectFactory, IdsWithoutAClassPassAudioThrough) {
    const Audio input = noiseAudio(2, 960);
    for (const ModuleId id : {0, 9, 13, 42, 43, 44, 45, 46, 51, 59, 60, 67, 200})
        EXPECT_EQ(Chain({id}, stereo(48000)).process(input), input) << id;
}

}  // namespace
}  // namespace qvapo::test
