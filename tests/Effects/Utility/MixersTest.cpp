#include <gmock/gmock.h>

#include "Container/Chain/EffectFactory.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/UtilityKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

const Signal kSixLevels{0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f};
constexpr Format k5Point1 = layout(kMask5Point1, 48000);

/// What each output settles at for a constant in each input. Long enough to show what piles up in a buffer.
Signal levelsFor(Chain& chain, const Signal& levels) {
    Audio input;
    for (const float level : levels)
        input.emplace_back(2400, level);
    Signal result;
    for (const Signal& channel : chain.process(input))
        result.push_back(channel.back());
    return result;
}

auto near(const Signal& levels) { return testing::Pointwise(testing::FloatNear(1e-6f), levels); }

TEST(Testmix, FillsEverySpeakerFromThreeSumsOrCopies) {
    const struct {
        uint32_t inMask, outMask;
        Signal input, on, off;
    } cases[] = {
        {kMaskStereo,
         kMask5Point1,
         {0.1f, 0.2f},
         {0.1f, 0.2f, 0.3f, 0, 0.1f, 0.2f},
         {0.1f, 0.2f, 0, 0, 0, 0}},
        {kMaskStereo, kMaskMono, {0.1f, 0.2f}, {0.3f}, {0.1f}},
        {kMaskMono, kMaskSurround, {0.1f}, {0, 0, 0.1f, 0.1f}, {0, 0, 0.1f, 0}},
        {kMask7Point1,
         kMask6Point1,
         {1, 2, 4, 8, 16, 32, 64, 128},
         {81, 162, 7, 8, 81, 162, 7},
         {1, 2, 4, 8, 16, 32, 0}},
    };
    for (const ModuleId id : {EFXNODE_TESTMIX, EFXNODE_ORIM_TESTMIX}) {
        for (const auto& c : cases) {
            Chain chain({id}, {layout(c.inMask, 48000), layout(c.outMask, 48000)},
                        {{PKEY_QV_SwapTestmix, true}});
            EXPECT_THAT(levelsFor(chain, c.input), near(c.on));
            EXPECT_TRUE(chain.listsEffect(kEffectSpeakerFill));
            chain.set(PKEY_QV_SwapTestmix, false);
            EXPECT_THAT(levelsFor(chain, c.input), near(c.off));
        }
    }
}

TEST(SimpleMix, FoldsMissingSpeakersIntoTheFront) {
    const struct {
        uint32_t inMask, outMask;
        Signal input, output;
    } cases[] = {
        {kMask5Point1, kMaskStereo, kSixLevels, {0.10949f, 0.12949f}},
        {kMask5Point1Side, kMaskQuad, kSixLevels, {0.10949f, 0.12949f, 0, 0}},
        {kMaskStereo, kMaskMono, {0.1f, 0.2f}, {0.3f}},
        {kMaskMono, kMaskStereo, {0.1f}, {0.0707f, 0.0707f}},
        {kMaskMono, kMaskMono, {0.1f}, {0.1f}},
    };
    for (const auto& c : cases) {
        Chain chain({EFXNODE_ORIM_SIMPLEMIX}, {layout(c.inMask, 48000), layout(c.outMask, 48000)});
        EXPECT_THAT(levelsFor(chain, c.input), near(c.output));
    }
}

TEST(SimpleMix, FollowsTheSpeakersAndTheFrontPairSwitch) {
    Chain chain({EFXNODE_ORIM_SIMPLEMIX}, k5Point1, {{kPhysicalSpeakersKey, kMask5Point1}});
    const Audio input = noiseAudio(6, 4800);
    EXPECT_EQ(chain.processAligned(input), input);

    chain.set(PKEY_QV_SharedEnable, true);
    EXPECT_THAT(levelsFor(chain, kSixLevels), near({0.10949f, 0.12949f, 0, 0, 0, 0}));

    chain.set({{PKEY_QV_SharedEnable, false}, {kPhysicalSpeakersKey, kMaskQuad}});
    const Signal quad{0.05949f, 0.06949f, 0, 0, 0.05f, 0.06f};
    EXPECT_THAT(levelsFor(chain, kSixLevels), near(quad));

    chain.set(kPhysicalSpeakersKey, 0u);  // no speaker at all is refused
    EXPECT_THAT(levelsFor(chain, kSixLevels), near(quad));
}

TEST(SimpleMix, ALockThatLeavesNoSpeakerUsesThoseOfTheOutput) {
    Chain chain({EFXNODE_ORIM_SIMPLEMIX}, mono(48000), {{kPhysicalSpeakersKey, kMaskStereo}});
    EXPECT_THAT(levelsFor(chain, {0.1f}), near({0.1f}));

    chain.relock({k5Point1, k5Point1});  // the endpoint's speakers count again
    EXPECT_THAT(levelsFor(chain, kSixLevels), near({0.10949f, 0.12949f, 0, 0, 0, 0}));

    chain.set({{PKEY_QV_SharedEnable, true}, {kPhysicalSpeakersKey, kMask5Point1}});
    chain.relock({stereo(48000), mono(48000)});  // a centre is not of the front pair
    EXPECT_THAT(levelsFor(chain, {0.1f, 0.2f}), near({0.3f}));
}

TEST(Mixers, ReportAFailedPullAndRefuseTooManyFrames) {
    for (const ModuleId id : {EFXNODE_TESTMIX, EFXNODE_ORIM_SIMPLEMIX}) {
        const auto source = makeCom<SourceModule>(Audio{}, E_POINTER);
        const LockedModule mixer(CreateEffectModule(id, nullptr), source, {}, {}, 128);
        WorkBuffer output({}, {.frames = 256});
        EXPECT_EQ(mixer->Process(128, output.descriptor()), E_POINTER);
        EXPECT_EQ(mixer->Process(256, output.descriptor()), E_FAIL);
    }
}

}  // namespace
}  // namespace qvapo::test
