/*
 * Runs whole chains through processCall or process and checks what comes out sample by sample: the
 * delay from buffering, the fade and the silence after a lock, bypass, and the treatment of bad or
 * silent input. Most expected signals are computed from the input, with times in milliseconds
 * turned into frames, so 10 ms at 48 kHz are 480 frames. Since lock-time behaviour must start
 * afresh, several tests go through their checks twice with a relock between.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <limits>

#include "../ProbeModule.h"
#include "Engine/Stream.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/DeviceKeys.h"
#include "Module/Keys/UtilityKeys.h"
#include "Support/OutsideSamples.h"

namespace qvapo::test {
namespace {

using enum ContainerKind;
using testing::Each;

Audio leftOnly(size_t frames) { return {Signal(frames, 1.0f), Signal(frames, 0.0f)}; }

// The swap module works in blocks of 128 and the pass-through one in 480. Calls of 256 fit the
// former and calls of 4800 the latter, so neither is delayed. Calls of 4096 are delayed, although
// they hold 32 blocks of 128.
TEST(StreamProcessor, DelaysByOneBlockUnlessTheCallsFitTheBlocks) {
    const struct {
        ModuleId module;
        uint32_t rate, callFrames, delay;
        HNSTIME latency;
    } cases[] = {
        {EFXNODE_SWAP, 48000, 480, 128, 26666}, {EFXNODE_SWAP, 48000, 441, 128, 26666},
        {EFXNODE_SWAP, 48000, 1, 128, 26666},   {EFXNODE_SWAP, 48000, 4096, 128, 26666},
        {EFXNODE_SWAP, 48000, 256, 0, 26666},   {EFXNODE_SWAP, 44100, 441, 128, 29024},
        {EFXNODE_PASSTHRU, 48000, 256, 480, 0}, {EFXNODE_PASSTHRU, 48000, 4800, 0, 0},
    };
    // Ramps that differ in every sample and run in opposite directions expose a shifted, lost or
    // repeated frame as well as exchanged channels.
    const Audio input{placeRamp(20000), ramp(20000, -kPlaceStep, -kPlaceStep)};
    for (const auto& [module, rate, callFrames, delay, latency] : cases) {
        SCOPED_TRACE(testing::Message() << "module " << module << ", " << callFrames << " frames a call");
        Chain chain({module}, stereo(rate), {}, {.callFrames = callFrames});
        EXPECT_EQ(chain.process(input), (Audio{delayed(input[0], delay), delayed(input[1], delay)}));
        // Latency is in units of 100 ns, rounded down: 128 / 48000 s gives 26666 and 128 / 44100 s
        // gives 29024. It is the same whether or not the calls are actually delayed.
        EXPECT_EQ(chain.latency(), latency);
    }
}

TEST(StreamProcessor, FadesInAfterEachLockOnTheKindsThatWorkOnTheMix) {
    const Settings settings{{PKEY_QV_SwapTestmix, true}, {PKEY_QV_CrossfadeTimeMs, 10u}};
    for (const ContainerKind kind : {LFX, SFX, GFX, MFX, EFX, OSFX, OMFX}) {
        Chain chain({EFXNODE_SWAP}, stereo(48000), settings, {.kind = kind, .callFrames = 256});
        const bool fades = kind == GFX || kind == MFX || kind == EFX;
        // The relock runs after each round, so the second round finds the fade beginning again
        // from the dry signal.
        for (int lock = 0; lock < 2; ++lock, chain.relock()) {
            const Audio output = chain.process(leftOnly(1024));
            for (size_t frame = 0; frame < 1024; ++frame) {
                // At frame 240 wet is 0.5; from frame 480 on only the processed signal is left. On
                // the other kinds the swap is complete from the first frame.
                const double wet = fades ? std::min(frame / 480.0, 1.0) : 1.0;
                ASSERT_NEAR(output[0][frame], 1.0 - wet, 1e-6) << frame;
                ASSERT_NEAR(output[1][frame], wet, 1e-6) << frame;
            }
        }
    }
}

TEST(StreamProcessor, FadesInPlaceAcrossThePiecesOfALongCall) {
    constexpr uint32_t kFrames = 6000;
    Chain chain({EFXNODE_SWAP}, stereo(48000), {{PKEY_QV_SwapTestmix, true}, {PKEY_QV_CrossfadeTimeMs, 100u}},
                {.callFrames = kFrames});
    const Audio input = noiseAudio(2, kFrames);
    Signal buffer = interleave(input);
    // Input and output share the buffer, so the dry signal must be set aside before the processed
    // one overwrites it.
    chain.processCall(buffer.data(), buffer.data(), kFrames);

    const Signal processed = delayed(input[1], 128);
    for (size_t frame = 0; frame < kFrames; ++frame) {
        const double wet = std::min(frame / 4800.0, 1.0);
        // The dry part is blended in without delay, while the processed part lags by 128 frames
        // because 6000 is not a multiple of the block.
        ASSERT_NEAR(buffer[2 * frame], (1.0 - wet) * input[0][frame] + wet * processed[frame], 1e-6) << frame;
    }
}

TEST(StreamProcessor, WidensTheFramesInPlaceWithoutLosingInput) {
    // Whole blocks in one piece and in several, a call that is buffered in one piece and in several.
    for (const uint32_t frames : {512u, 4800u, 441u, 4096u}) {
        for (const ModuleId blockSetter : {EFXNODE_PASSTHRU, EFXNODE_SWAP}) {
            const auto makeChain = [&] {
                return Chain({EFXMOD_MONO2STEREO, blockSetter}, {mono(48000), stereo(48000)}, {},
                             {.callFrames = frames});
            };
            Signal input = noise(frames);
            // The mono input fills the first half and the stereo output needs all of it, so frames
            // written from the front would run over input not yet read.
            Signal shared = joined(input, Signal(frames));
            Signal expected(shared.size());
            // Each run gets a new chain, since leftovers from the first would otherwise change the
            // second.
            makeChain().processCall(input.data(), expected.data(), frames);
            makeChain().processCall(shared.data(), shared.data(), frames);
            EXPECT_TRUE(shared == expected) << frames << " frames, module " << blockSetter;
        }
    }
}

TEST(StreamProcessor, FadesFromSilenceWhereTheChannelCountsDiffer) {
    // Every byte is 0x3F, which as a float is about 0.747.
    constexpr float kFilledSample = std::bit_cast<float>(0x3F3F3F3F);
    Chain chain = chainOf({makeCom<Converter>(kEngineSurround, kEngineStereo, 0x3F)},
                          {layout(kMask5Point1, 48000), stereo(48000)}, {{PKEY_QV_CrossfadeTimeMs, 15u}});
    for (const Signal& channel : chain.process(noiseAudio(6, 960))) {
        // Six channels cannot be blended into two, so the output rises from zero: 15 ms are 720
        // frames, and frame 360 has half the level.
        for (size_t frame = 0; frame < 960; ++frame)
            ASSERT_NEAR(channel[frame], std::min(frame / 720.0, 1.0) * kFilledSample, 1e-6) << frame;
    }
}

TEST(StreamProcessor, StepsThroughAc3InSixteenBitWordsAndNeverFadesIt) {
    Chain chain = chainOf({makeCom<Converter>(kEngineSurround, kEngineAc3, 0x01)},
                          {layout(kMask5Point1, 48000), ac3(48000, kMaskStereo)},
                          {{PKEY_QV_CrossfadeTimeMs, 100u}, {PKEY_QV_SecondTimeMs, 15u}},
                          {.kind = GFX, .endId = EDGE_PASSTHRU, .callFrames = 1920});
    // The first 720 frames are the 15 ms of silence; then the words are at once 0x0101, two fill
    // bytes each. A fade of 100 ms would take 4800 frames and so would show in all the rest of the
    // call.
    EXPECT_THAT(chain.process(noiseAudio(6, 1920)), Each(joined(Signal(720), Signal(1200, 0x0101))));
}

TEST(StreamProcessor, HoldsTheOutputSilentAfterEachLock) {
    Chain chain({EFXNODE_SWAP}, stereo(48000), {{PKEY_QV_SecondTimeMs, 100u}},
                {.kind = SFX, .callFrames = 256});
    // 100 ms are 4800 frames, so 320 of the 5120 are heard. This kind does not fade, which makes
    // the step from 0 to 1 sharp.
    for (int lock = 0; lock < 2; ++lock, chain.relock())
        EXPECT_EQ(chain.process(leftOnly(5120))[0], joined(Signal(4800), Signal(320, 1.0f)));
}

// The lock's log says whether the stream passes by, so that what watches the container knows what to expect.
TEST(StreamProcessor, BypassesWithoutDelayFadeOrSilenceAndSaysSoAtTheLock) {
    const auto expectBypass = [](const char* name, std::vector<ModuleId> modules, uint32_t rate,
                                 Settings settings, ChainOptions options, bool passes = true) {
        // All of these would alter the sound if the chain ran, so an unchanged output can only
        // mean a bypass.
        settings.insert(
            settings.end(),
            {{PKEY_QV_SwapTestmix, true}, {PKEY_QV_CrossfadeTimeMs, 10u}, {PKEY_QV_SecondTimeMs, 10u}});
        // 100 is not a multiple of the block size, so a running chain would also show a delay.
        options.callFrames = 100;
        const Audio input = noiseAudio(2, 1000);
        Chain chain(modules, stereo(rate), settings, options);
        EXPECT_EQ(chain.passesBy(), passes) << name;
        EXPECT_EQ(chain.process(input) == input, passes) << name;
    };
    expectBypass("unknown device", {}, 48000, {}, {.endpoint = {.hardware = APOINFO_HW_UNKNOWN}});
    expectBypass("raw SFX", {EFXNODE_SWAP}, 48000, {}, {.kind = SFX, .mode = AUDIO_SIGNALPROCESSINGMODE_RAW});
    expectBypass("raw MFX", {EFXNODE_SWAP}, 48000, {}, {.mode = AUDIO_SIGNALPROCESSINGMODE_RAW});
    expectBypass("direct", {EFXNODE_SWAP}, 48000, {{PKEY_QV_DirectMode, true}}, {});
    expectBypass("other direct", {EFXNODE_SWAP}, 48000, {{PKEY_QV_Havra_DirectMode, true}}, {});
    expectBypass("384 kHz", {EFXNODE_SWAP}, 384000, {}, {});
    // The counterpart to the case before: at this rate the chain still runs.
    expectBypass("192 kHz", {EFXNODE_SWAP}, 192000, {}, {}, false);
    expectBypass("direct off", {EFXNODE_SWAP}, 48000, {{PKEY_QV_DirectMode, false}}, {}, false);
}

// The start module cleans what it copies, on each of its paths: the engine's buffer read directly or through
// the ring, per channel or interleaved, in place or not, and moved ahead where the frames grow in place. So
// does the cross-fade as it keeps the dry input, which it blends into the output.
TEST(StreamProcessor, TakesInputThatIsNotFiniteAsZeroAndHugeInputAsTheBoundOnEveryPathIntoTheChain) {
    constexpr uint32_t kFrames = 4800;
    const struct {
        const char* name;
        std::vector<ModuleId> modules;
        FormatPair formats;
        ModuleId edge;
        uint32_t callFrames;
    } cases[] = {
        {"per channel", {EFXNODE_SWAP}, stereo(48000), EDGE_PLANAR, 480},
        {"through the ring", {EFXNODE_SWAP}, stereo(48000), EDGE_PLANAR, 441},
        {"interleaved", {EFXNODE_PASSTHRU}, stereo(48000), EDGE_PASSTHRU, 480},
        {"widened", {EFXMOD_MONO2STEREO, EFXNODE_SWAP}, {mono(48000), stereo(48000)}, EDGE_PLANAR, 480},
        {"surround", {EFXNODE_SWAP}, layout(kMask5Point1, 48000), EDGE_PLANAR, 4800},
    };
    // Long enough to blend in both bad samples.
    const Settings settings{{PKEY_QV_SwapTestmix, true}, {PKEY_QV_CrossfadeTimeMs, 200u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t inChannels = c.formats.input.channels, outChannels = c.formats.output.channels;
        for (const bool inPlace : {false, true}) {
            // Plays the same noise with one value planted at two places, the first channel of
            // frame 1000 and the last channel of frame 3000. The comparison relies on the noise
            // being the same each time.
            const auto play = [&](float value) {
                Chain chain(c.modules, c.formats, settings,
                            {.startId = c.edge, .endId = c.edge, .callFrames = c.callFrames});
                Signal input = noise(kFrames * inChannels, 0.5);
                input[1000 * inChannels] = value;
                input[3000 * inChannels + inChannels - 1] = value;
                Signal output;
                for (uint32_t done = 0; done < kFrames; done += c.callFrames) {
                    // The last call may be shorter: with 441 frames a call, ten calls leave 390 of
                    // the 4800.
                    const uint32_t frames = std::min(c.callFrames, kFrames - done);
                    // Sized for the wider side, because in place the same memory holds the output
                    // too.
                    Signal buffer(size_t{frames} * std::max(inChannels, outChannels));
                    std::copy_n(input.begin() + done * inChannels, frames * inChannels, buffer.begin());
                    Signal separate(size_t{frames} * outChannels);
                    float* target = inPlace ? buffer.data() : separate.data();
                    chain.processCall(buffer.data(), target, frames);
                    output.insert(output.end(), target, target + size_t{frames} * outChannels);
                }
                return output;
            };
            for (const OutsideSample& sample : kOutsideSamples) {
                const Signal expected = play(sample.takenAs);
                // Guards the comparison below, as a NaN in the expected signal would never equal
                // itself.
                ASSERT_TRUE(allFinite(expected)) << c.name;
                EXPECT_TRUE(play(sample.value) == expected)
                    << c.name << (inPlace ? ", in place, " : ", ") << sample;
            }
        }
    }
}

// Passed by, the stream is the engine's own, and no module of ours ever reads it.
TEST(StreamProcessor, BypassHandsBackWhatTheEngineGaveEvenIfItIsNotFinite) {
    Chain chain({EFXNODE_SWAP}, stereo(48000), {{PKEY_QV_DirectMode, true}});
    Signal input = noise(960, 0.5);
    input[7] = std::numeric_limits<float>::quiet_NaN();
    Signal output(960);
    chain.processCall(input.data(), output.data(), 480);
    // Compares bits, since a NaN is unequal even to itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(output[7]), std::bit_cast<uint32_t>(input[7]));
}

TEST(StreamProcessor, BypassCopiesBetweenOverlappingBuffers) {
    Chain chain({EFXNODE_SWAP}, stereo(48000), {{PKEY_QV_DirectMode, true}});
    Signal buffer = ramp(962);
    // The output begins one stereo frame after the input, so a plain copy from the front would
    // overwrite samples before reading them.
    chain.processCall(buffer.data(), buffer.data() + 2, 480);
    EXPECT_EQ(tail(buffer, 960), ramp(960));
}

TEST(StreamProcessor, DirectModeRunsTheChainWhereTheFormatsDiffer) {
    Chain chain = chainOf({makeCom<Converter>(kEngineSurround, kEngineStereo, 0)},
                          {layout(kMask5Point1, 48000), stereo(48000)}, {{PKEY_QV_DirectMode, true}});
    // Six channels cannot be handed on as two, so the request for direct mode is logged as an
    // error and the chain runs anyway. The zeros come from the converter's fill byte.
    EXPECT_TRUE(chain.logged("[ERROR] DirectMode OR Havra_DirectMode"));
    EXPECT_EQ(chain.passesBy(), false);
    EXPECT_THAT(chain.process(noiseAudio(6, 480)), Each(Each(0.0f)));
}

TEST(StreamProcessor, TakesASilentBufferAsZerosWhateverItHolds) {
    Chain chain({EFXNODE_PASSTHRU}, stereo(48000));
    Signal input = noise(960);
    // Filled with 7 so that the zeros must have been written by the call.
    Signal output(960, 7.0f);
    const APO_CONNECTION_PROPERTY result = chain.processCall(input.data(), output.data(), 480, BUFFER_SILENT);
    EXPECT_EQ(result.u32BufferFlags, BUFFER_SILENT);
    EXPECT_EQ(result.u32ValidFrameCount, 480u);
    EXPECT_THAT(output, Each(0.0f));

    // A call of no frames may come with null buffers, and its output counts as valid.
    EXPECT_EQ(chain.processCall(nullptr, nullptr, 0).u32BufferFlags, BUFFER_VALID);
}

TEST(StreamProcessor, LeavesTheOutputAloneUnlessLockedAndGivenAValidBuffer) {
    Chain chain({EFXNODE_SWAP}, stereo(48000), {}, {.lock = false});
    const auto touchesOutput = [&](APO_BUFFER_FLAGS flags) {
        Signal input = noise(960);
        Signal output(960, 7.0f);
        const APO_CONNECTION_PROPERTY result = chain.processCall(input.data(), output.data(), 480, flags);
        // Looks at both signs of work, the frame count reported back and the samples themselves.
        return result.u32ValidFrameCount != 0 || output != Signal(960, 7.0f);
    };
    EXPECT_FALSE(touchesOutput(BUFFER_VALID));
    ASSERT_EQ(chain.lock(), S_OK);
    EXPECT_TRUE(touchesOutput(BUFFER_VALID));
    EXPECT_FALSE(touchesOutput(BUFFER_INVALID));
    ASSERT_EQ(chain.unlock(), S_OK);
    EXPECT_FALSE(touchesOutput(BUFFER_VALID));
}

TEST(StreamProcessor, AppliesPendingChangesOnceAfterEachLockAndEachChange) {
    const auto probe = makeCom<ProbeModule>();
    Chain chain = chainOf({probe}, stereo(48000));
    // The probe does not note Process, so anything in calls after streaming is a control call such
    // as Apply.
    const auto appliesInNextCall = [&] {
        probe->calls.clear();
        chain.process(leftOnly(480));
        return !probe->calls.empty();
    };
    for (int lock = 0; lock < 2; ++lock, chain.relock()) {
        EXPECT_TRUE(appliesInNextCall());
        EXPECT_FALSE(appliesInNextCall());
        chain.set(PKEY_QV_SwapTestmix, true);
        // A change is applied in the second call after it, whereas the first call after a lock
        // applies at once.
        EXPECT_FALSE(appliesInNextCall());
        EXPECT_TRUE(appliesInNextCall());
        EXPECT_FALSE(appliesInNextCall());
    }
}

}  // namespace
}  // namespace qvapo::test
