#include "Container/Chain/EffectFactory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Effects/Utility/PassthruEfxMod.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

/// The two pass-through nodes, the ids without a class, and the first id beyond the last.
constexpr ModuleId kPassingThrough[] = {0, 13, 9, 42, 43, 44, 45, 46, 51, 59, 60, 67, 84};

TEST(EffectFactory, HasAModuleForEveryIdAndAPassThroughOnlyForThoseWithoutAClass) {
    for (ModuleId id = 0; id <= EFXMOD_DATA_INJECT + 1; ++id) {
        const ComPtr<IAPOEfxMod> created = CreateEffectModule(id, nullptr);
        ASSERT_TRUE(created) << id;
        const IAPOEfxMod& module = *created;
        EXPECT_EQ(typeid(module) == typeid(CPassthruEfxMod), std::ranges::count(kPassingThrough, id) > 0)
            << id;
        created->Uninitialize();
    }
}

TEST(EffectFactory, IdsWithoutAClassPassAudioThrough) {
    const Audio input = noiseAudio(2, 960);
    for (const ModuleId id : kPassingThrough)
        EXPECT_EQ(Chain({id}, stereo(48000)).process(input), input) << id;
}

}  // namespace
}  // namespace qvapo::test
