/*
 * Checks the two modules that join the engine's buffers to the block-based chain. The start module
 * takes in calls of any length through PushInput; the end module pulls whole blocks from it and
 * hands out as many frames as PullOutput asks for. LockedModule sets the formats and the block
 * length, the start module first because the end module takes it as its source. Most tests compare
 * the output with the input, shifted by the expected delay.
 */
#include <gmock/gmock.h>

#include "Container/Chain/EndModules.h"
#include "Container/Chain/StartModules.h"
#include "Support/SourceModule.h"

namespace qvapo::test {
namespace {

// The fourth value is true when the channels are interleaved in one buffer and false when each has
// its own. The sixth marks an AC-3 stream, whose 16-bit words are not samples.
constexpr EfxFormat kEngineQuad{48000, 4, kMaskQuad, true, 32};
constexpr EfxFormat kPlanarQuad{48000, 4, kMaskQuad, false, 32};
constexpr EfxFormat kEngineAc3{48000, 2, kMaskStereo, true, 16, true};

TEST(StartAndEndModules, ARampComesOutWholeAndOnlyDelayed) {
    for (const uint32_t id : {0, 1}) {
        for (const uint32_t frameCount : {1, 8, 128, 441, 480}) {
            for (const uint32_t callFrames : {1, 256, 441, 480, 4096}) {
                // Module 0 keeps the interleaved layout inside the chain, while module 1 gives
                // each channel its own buffer.
                const EfxFormat& inside = id == 0 ? kEngineQuad : kPlanarQuad;
                const ComPtr<IAPOStartMod> start = CreateStartModule(id);
                const ComPtr<IAPOEndMod> end = CreateEndModule(id);
                const LockedModule first(start.as<IAPOEfxMod>(), nullptr, kEngineQuad, inside, frameCount);
                const LockedModule last(end.as<IAPOEfxMod>(), start.as<IAPOEfxMod>(), inside, kEngineQuad,
                                        frameCount);

                // Long enough for the ring to wrap; in place, as the engine does it.
                const size_t calls = 100000 / callFrames + 1;
                // Four floats a frame. Calls of 441 frames, for example, make 100000 / 441 + 1 =
                // 227 calls, or 100107 frames.
                const Signal input = placeRamp(calls * callFrames * 4);
                Signal audio = input;
                for (size_t call = 0; call < calls; ++call) {
                    float* frames = &audio[call * callFrames * 4];
                    // The push has to come first, because the pull writes its output over the same
                    // frames.
                    start->PushInput(callFrames, frames);
                    end->PullOutput(callFrames, frames);
                }
                // Calls made of whole blocks pass straight through: 256 frames are two blocks of
                // 128. With 441 frames, 57 are left over after three blocks, and one block of
                // delay covers the shortfall, here 128 frames or 512 floats.
                const size_t delay = callFrames % frameCount == 0 ? 0 : frameCount;
                EXPECT_TRUE(audio == delayed(input, delay * 4))
                    << "id " << id << ", frame count " << frameCount << ", calls of " << callFrames;
            }
        }
    }
}

TEST(StartAndEndModules, AnAc3StreamComesOutWholeInItsOwnWidth) {
    constexpr uint32_t kFrameCount = 128;
    constexpr size_t kWords = 2;                    // two 16-bit words a frame
    for (const uint32_t callFrames : {256, 441}) {  // straight through, and through both rings
        const ComPtr<IAPOStartMod> start = CreateStartModule(0);
        const ComPtr<IAPOEndMod> end = CreateEndModule(0);
        const LockedModule first(start.as<IAPOEfxMod>(), nullptr, kEngineAc3, kEngineAc3, kFrameCount);
        const LockedModule last(end.as<IAPOEfxMod>(), start.as<IAPOEfxMod>(), kEngineAc3, kEngineAc3,
                                kFrameCount);

        // Long enough for the ring to wrap; in place, as the engine does it, with a guard behind the calls.
        const size_t calls = 100000 / callFrames + 1, words = calls * callFrames * kWords;
        // The 4096 extra words are never passed in, but they are compared at the end, so a write
        // past the last call is found.
        std::vector<uint16_t> input(words + 4096);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<uint16_t>(7 * i + 1);
        // Word pairs that would read as a NaN and as an infinity, which are bits like any other here.
        for (size_t i = 0; i + 4 <= words; i += 1000) {
            // Read as little-endian floats, the two pairs are 0x7FC00001, a NaN, and 0xFF800000,
            // minus infinity. Float arithmetic on the way through could change such bits.
            input[i] = 0x0001;
            input[i + 1] = 0x7FC0;
            input[i + 2] = 0x0000;
            input[i + 3] = 0xFF80;
        }
        std::vector<uint16_t> audio = input;
        for (size_t call = 0; call < calls; ++call) {
            // The interface takes float pointers for any format, so the offset is worked out in
            // 16-bit words before the cast.
            auto* frames = reinterpret_cast<float*>(&audio[call * callFrames * kWords]);
            start->PushInput(callFrames, frames);
            end->PullOutput(callFrames, frames);
        }

        const size_t delay = callFrames % kFrameCount == 0 ? 0 : kFrameCount * kWords;
        // Starting from a copy of the input keeps the guard in the expectation. For calls of 441
        // frames the first 256 words become zero, and the last 256 words of input stay behind in
        // the modules.
        std::vector<uint16_t> expected = input;
        std::fill_n(expected.begin(), delay, 0);
        std::copy_n(input.begin(), words - delay, expected.begin() + delay);
        EXPECT_TRUE(audio == expected) << "calls of " << callFrames;
    }

    // Channels of their own hold floats.
    const EfxFormat perChannel{48000, 2, kMaskStereo, false, 16, true};
    EXPECT_EQ(CreateStartModule(1).as<IAPOEfxMod>()->SetFormats(kEngineAc3, perChannel), E_FAIL);
    EXPECT_EQ(CreateEndModule(1).as<IAPOEfxMod>()->SetFormats(perChannel, kEngineAc3), E_FAIL);
}

TEST(StartModule, ADescriptorPulledTwiceGetsEachPullsFramesOnce) {
    const ComPtr<IAPOStartMod> start = CreateStartModule(1);
    const LockedModule module(start.as<IAPOEfxMod>(), nullptr, kEngineQuad, kPlanarQuad, 2);
    WorkBuffer work(kPlanarQuad, {.frames = 2});
    const Signal input = ramp(16);
    start->PushInput(4, input.data());
    module->Process(2, work.descriptor());
    module->Process(2, work.descriptor());

    // The frame count adds up over both pulls, while the buffers hold the second pull. Sample c of
    // frame f in the ramp is 4f + c + 1, so frame 2 has 11 in its third channel and frame 3 has 16
    // in its fourth.
    EXPECT_EQ(work.descriptor().frames, 4u);
    EXPECT_EQ(work.descriptor().data[kBackLeft][0], 11);
    EXPECT_EQ(work.descriptor().data[kBackRight][1], 16);
}

TEST(EndModule, APullThatDeliversNothingIsOneBlockOfSilence) {
    const auto source = makeCom<SourceModule>(Audio(4, Signal(8, 1.0f)));
    const ComPtr<IAPOEndMod> end = CreateEndModule(1);
    const LockedModule module(end.as<IAPOEfxMod>(), source, kPlanarQuad, kEngineQuad, 8);

    // Filled with 9 so that frames left unwritten would be seen.
    Signal output(20 * 4, 9.0f);
    EXPECT_EQ(end->PullOutput(20, output.data()), S_OK);
    EXPECT_EQ(output, joined(Signal(8 * 4, 1.0f), Signal(12 * 4)));
    // Twenty frames need three blocks of 8. The first brings the ones, and the two empty pulls
    // stand for 8 silent frames each, of which 12 in all are used.
    EXPECT_EQ(source->pulls, 3u);
}

TEST(StartAndEndModules, StandOnlyAtTheEnds) {
    EXPECT_FALSE(CreateStartModule(2));
    EXPECT_FALSE(CreateEndModule(2));

    const auto start = CreateStartModule(1).as<IAPOEfxMod>(), end = CreateEndModule(0).as<IAPOEfxMod>();
    EXPECT_EQ(start->SetSourceModule(end.get()), E_FAIL);
    EXPECT_EQ(end->SetSinkModule(start.get()), E_FAIL);
    // The engine's side must be interleaved for the start module, and end module 0 does not accept
    // separate channel buffers from the chain.
    EXPECT_EQ(start->SetFormats(kPlanarQuad, kPlanarQuad), E_FAIL);
    EXPECT_EQ(end->SetFormats(kPlanarQuad, kEngineQuad), E_FAIL);
}

}  // namespace
}  // namespace qvapo::test
