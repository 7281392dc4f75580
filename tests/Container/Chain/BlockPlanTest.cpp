/*
 * Checks how the block sizes of modules combine, and which frame counts a plan gets from kind,
 * block size, rate and largest call.
 */
#include "Container/Chain/BlockPlan.h"

#include <gmock/gmock.h>

namespace qvapo::test {
namespace {

using enum ContainerKind;

TEST(BlockPlan, CombinesBlockSizesByProductUnlessOneDividesTheOther) {
    // Neither size divides the other, so the result is the product 64 * 160, not the least common
    // multiple, 320.
    EXPECT_EQ(combineBlockSizes(64, 160), 10240u);
    EXPECT_EQ(combineBlockSizes(64, 128), 128u);
    EXPECT_EQ(combineBlockSizes(128, 64), 128u);
    EXPECT_EQ(combineBlockSizes(160, 160), 160u);
}

TEST(BlockPlan, FollowsTheRateAndTheKind) {
    const struct {
        ContainerKind kind;
        uint32_t blockSize, rate, maxFrames;
        BlockPlan plan;
    } cases[] = {
        {MFX, 1, 48000, 480, {480, 480, 480, 0}},        {MFX, 1, 44100, 441, {441, 448, 441, 441}},
        {MFX, 1, 22050, 221, {221, 224, 221, 221}},      {MFX, 1, 11025, 110, {110, 128, 110, 110}},
        {MFX, 8, 37800, 378, {8, 384, 384, 0}},          {MFX, 128, 48000, 480, {128, 480, 128, 128}},
        {GFX, 1, 88200, 8820, {882, 8820, 8820, 0}},     {OSFX, 8, 88200, 4480, {8, 880, 880, 0}},
        {OSFX, 8, 88200, 4479, {8, 4479, 8, 8}},         {MFX, 256, 192000, 4096, {256, 1920, 2048, 2048}},
        {OMFX, 256, 192000, 4096, {256, 4096, 4096, 0}}, {MFX, 1, 352800, 3528, {3528, 3536, 7056, 7056}},
    };
    // With block size 1, requiredFrames is 10 ms to the nearest frame (220.5 gives 221, 110.25
    // gives 110); otherwise it is the block size. The prefill is 0 where processing and module
    // frames agree, else one module block.
    for (const auto& [kind, blockSize, rate, maxFrames, plan] : cases) {
        EXPECT_THAT(planBlocks(kind, blockSize, rate, maxFrames).value(),
                    testing::FieldsAre(plan.requiredFrames, plan.processingFrames, plan.moduleFrames,
                                       plan.prefillFrames))
            << rate << " Hz, block size " << blockSize;
    }
    EXPECT_FALSE(planBlocks(MFX, 1, 88200, 0));
    // At 40 Hz, 10 ms is 0.4 of a frame, which rounds to none.
    EXPECT_FALSE(planBlocks(MFX, 1, 40, 480));
}

}  // namespace
}  // namespace qvapo::test
