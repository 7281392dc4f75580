/*
 * Checks four small utility modules, some locked directly behind a scripted upstream module and
 * some inside a whole chain. The direct cases pull one block and inspect return code, frame count
 * and samples; the chain cases compare output with input, sample for sample.
 */
#include <gmock/gmock.h>

#include "Effects/Utility/InterleaveEfxMod.h"
#include "Effects/Utility/PassthruEfxMod.h"
#include "Effects/Utility/SilenceOnFailureEfxMod.h"
#include "Module/Keys/UtilityKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

constexpr EfxFormat kPlanar5Point1{48000, 6, kMask5Point1};
constexpr EfxFormat kInterleaved5Point1{48000, 6, kMask5Point1, true};

Signal samplesOf(WorkBuffer& work) { return {work.samples().begin(), work.samples().end()}; }

TEST(Passthru, FailsWithoutAnUpstream) {
    EfxBuffer buffer;
    EXPECT_EQ(makeCom<CPassthruEfxMod>()->Process(1, buffer), E_FAIL);
}

TEST(SilenceOnFailure, ZeroesTheWholeBlockOnlyIfThePullFails) {
    for (const EfxFormat& format : {kPlanar5Point1, EfxFormat{48000, 2, kMaskStereo, true}}) {
        // S_FALSE is a success code, so it separates "failed" from "not S_OK". Only E_FAIL leads
        // to 16 zeroed frames; S_FALSE leaves the ones in place and reports 0 frames. The module
        // itself returns S_OK both times.
        for (const HRESULT upstreamResult : {E_FAIL, S_FALSE}) {
            const LockedModule module(makeCom<CSilenceOnFailureEfxMod>(),
                                      makeCom<SourceModule>(Audio{}, upstreamResult), format, format, 16);
            WorkBuffer work(format, {.frames = 16});
            std::ranges::fill(work.samples(), 1.0f);

            EXPECT_EQ(module->Process(16, work.descriptor()), S_OK);
            EXPECT_THAT(samplesOf(work), testing::Each(FAILED(upstreamResult) ? 0.0f : 1.0f));
            EXPECT_EQ(work.descriptor().frames, FAILED(upstreamResult) ? 16u : 0u);
        }
    }
}

TEST(Swap, MirrorsEveryPairWhileItIsOn) {
    const GUID effect = makeGuid("{B8EC75BA-00ED-434C-A732-064A0F00788E}");
    const Audio in = noiseAudio(6, 2000);
    Chain chain({EFXNODE_SWAP}, layout(kMask5Point1, 48000), {{PKEY_QV_SwapTestmix, true}});
    // Channels 0/1 and 4/5 change places; 2 and 3, centre and low frequency in this mask, have no
    // partner and stay.
    EXPECT_TRUE(chain.processAligned(in) == Audio({in[1], in[0], in[2], in[3], in[5], in[4]}));
    EXPECT_TRUE(chain.listsEffect(effect));

    chain.set(PKEY_QV_SwapTestmix, false);
    chain.settle();
    EXPECT_TRUE(chain.processAligned(in) == in);
    EXPECT_FALSE(chain.listsEffect(effect));
}

TEST(Interleave, WritesFrameAfterFrameAndRefusesMoreThanItHolds) {
    Audio channels;
    for (int c = 0; c < 6; ++c)
        channels.push_back(ramp(8, 1000.0f * c));
    const LockedModule module(makeCom<CInterleaveEfxMod>(), makeCom<SourceModule>(channels), kPlanar5Point1,
                              kInterleaved5Point1, 8);
    WorkBuffer output(kInterleaved5Point1, {.frames = 8});

    // One frame above the locked 8 is refused, and the refusal must leave the module fit for the
    // full block that follows.
    EXPECT_EQ(module->Process(9, output.descriptor()), E_FAIL);
    EXPECT_EQ(module->Process(8, output.descriptor()), S_OK);
    EXPECT_EQ(samplesOf(output), interleave(channels));
}

TEST(Interleave, TakesCallsOfSeveralBlocksInFrontOfAnInterleavedEnd) {
    const Audio input = noiseAudio(2, 2048);
    // Swap is not switched on here, so the 2048 frames, taken in four calls of 512, must come back
    // unchanged.
    Chain chain({EFXNODE_SWAP, EFXMOD_INTERLEAVE}, stereo(48000), {},
                {.endId = EDGE_PASSTHRU, .callFrames = 512});
    EXPECT_TRUE(chain.process(input) == input);
}

}  // namespace
}  // namespace qvapo::test
