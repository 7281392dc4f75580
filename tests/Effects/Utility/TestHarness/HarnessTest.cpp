/*
 * Runs effect modules through the file-driven test harness and checks what lands in the output
 * file. A job describes one run; the fixture writes the parameter file, locks a chain around the
 * module, lets the workspace process "in.wav" into "out.wav" and unlocks again. Tests therefore
 * write the input file first, run, and then read the output file back. Others cover floating-point
 * modes, error codes, the external compare program and the parsing of file names and channel
 * masks.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Container/Chain/EffectFactory.h"
#include "DSP/Primitives/ChannelLayout.h"
#include "Effects/Utility/TestHarness/ChannelMap.h"
#include "Effects/Utility/TestHarness/EfxModTest.h"
#include "Module/Keys/UtilityKeys.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Support/Distortion.h"
#include "Support/ModeProbe.h"
#include "Support/OutsideSamples.h"
#include "Support/SourceModule.h"
#include "Support/WaveFiles.h"
#include "Support/WorkingFolder.h"

namespace qvapo::test {
namespace {

// The first number is the id by which a line of the parameter file names the property: in "10 1
// 1.0", block 10 sets id 1, the swap switch, to 1.0.
const TestParameter kParameters[] = {{1, PKEY_QV_SwapTestmix, VT_BOOL},
                                     {2, kNoiseReductionEnableKey, VT_BOOL}};

// Member order matters twice. Designated initializers must follow it, and lockedFrames takes its
// default from format, which therefore has to be initialized before it: a job with blockFrames
// 1024 also locks for 1024 unless it says otherwise.
struct Job {
    ComPtr<IAPOEfxMod> module = CreateEffectModule(EFXNODE_PASSTHRU, nullptr);
    LumoTestRunFormat format{.blockFrames = 128};
    std::string parameters;
    uint32_t flags = 0;
    uint32_t blocks = UINT32_MAX;
    uint32_t lockedFrames = format.blockFrames;
};

/// Drives a test from "in.wav" to "out.wav".
class Harness : public testing::Test {
protected:
    template <class Test = TDEfxModTest>
    WaveError run(const Job& job, const char* parameterPath = "changes.txt") {
        // Written for each run, even when parameterPath names another file, so no changes are left
        // over from an earlier run in the same test.
        here.write("changes.txt", job.parameters);
        Test test;
        lock(test, job);
        const WaveError status = test.workspace().ProcessWaveFile("in.wav", "out.wav", parameterPath, test,
                                                                  job.format, job.blocks, job.flags);
        test.UnlockChain();
        return status;
    }

    /// As a driver readies a test, at 48 kHz.
    static void lock(EfxModTest& test, const Job& job) {
        const auto formatOf = [](uint32_t id) {
            return EfxFormat{48000, static_cast<uint32_t>(LayoutChannelCount(id)), LayoutIdToChannelMask(id)};
        };
        // The property manager and the table of ids come before the chain is built, and the
        // formats before it is locked. The lock size is passed separately from the run's block
        // size so that a test can make the two disagree.
        EXPECT_EQ(test.CreatePropertyManager(), S_OK);
        test.LoadParameterTable(kParameters);
        test.setModule(job.module);
        EXPECT_TRUE(test.BuildChain());
        test.SetFormats(formatOf(job.format.inLayout), formatOf(job.format.outLayout),
                        {.blockFrames = job.lockedFrames});
        EXPECT_EQ(test.LockChain(), S_OK);
    }

    static ComPtr<IAPOEfxMod> create(ModuleId id) { return CreateEffectModule(id, nullptr); }

    WorkingFolder here;
    const Audio input = noiseAudio(2, 5000);
};

TEST_F(Harness, ChangesParametersAtTheirBlocksUntilALineIsMalformed) {
    writeWave("in.wav", input, 48000);
    // Block 10 of 128 frames starts at frame 1280. Before it a channel carries its own samples,
    // from there the remaining 3720 of the other channel, 5000 in all.
    const auto swappedFrom1280 = [&](size_t c) {
        return joined(slice(input[c], 0, 1280), tail(input[1 - c], 3720));
    };
    const long objects = moduleLockCount;
    for (const uint32_t flags : {0u, kRunOutOfPlace}) {
        // Id 99 is not in the table, so its line has no effect and reading goes on. "nonsense"
        // ends the reading, so the last line, which would switch the swap off at frame 2560, does
        // not count.
        const char* lines = "3 99 1.0\n10 1 1.0\nnonsense\n20 1 0\n";
        EXPECT_EQ(run({.module = create(EFXNODE_SWAP), .parameters = lines, .flags = flags}),
                  WaveError::None);
        EXPECT_EQ(readWave("out.wav"), (Audio{swappedFrom1280(0), swappedFrom1280(1)}));
    }
    // The count of live module objects is back where it began, so neither run may keep a reference
    // to its module or chain.
    EXPECT_EQ(moduleLockCount, objects);
}

TEST_F(Harness, AFrequencyDomainTestDelaysByOneHop) {
    writeWave("in.wav", input, 48000);
    // A block of 1024 holds two hops of 512, yet the output may lag by one hop only. The tolerance
    // allows for rounding in the transforms.
    EXPECT_EQ(run<FDEfxModTest>({.format = {.blockFrames = 1024}, .parameters = "0 2 1\n"}), WaveError::None);
    const Audio output = readWave("out.wav");
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT(maxDifference(output[c], delayed(input[c], 512)), 1e-4);
}

// So that a module sounds here as it does in a container, whether a driver runs a file or its own blocks,
// and whatever mode the thread was in.
TEST_F(Harness, LocksAndProcessesInTheModeOfAContainerAndGivesTheThreadItsOwnBack) {
    writeWave("in.wav", input, 48000);
    const auto throughAFile = [&](const ComPtr<ModeProbe>& probe) {
        EXPECT_EQ(run({.module = probe}), WaveError::None);
    };
    const auto blockByBlock = [](const ComPtr<ModeProbe>& probe) {
        const Job job{.module = probe};
        TDEfxModTest test;
        lock(test, job);
        Audio buffers(2, Signal(job.lockedFrames));
        band_table record;
        // Input and output share one buffer per channel, so this block is processed in place.
        for (size_t c = 0; c < buffers.size(); ++c)
            record.input(c) = record.output(c) = buffers[c].data();
        EXPECT_EQ(test.ProcessBlock(record), S_OK);
    };
    for (const auto& [way, drive] :
         {std::pair<const char*, std::function<void(const ComPtr<ModeProbe>&)>>{"a file", throughAFile},
          {"ProcessBlock", blockByBlock}}) {
        SCOPED_TRACE(way);
        const auto probe = makeCom<ModeProbe>();
        uint32_t mxcsrAfter = 0;
        uint16_t x87After = 0;
        {
            // The foreign mode lasts for this scope, so the registers are read before it closes.
            // Read later, they would no longer show what the harness gave back to the thread.
            const ForeignMode foreign;
            drive(probe);
            // The exception flags are sticky and set by ordinary arithmetic, so they are cut away
            // and only the control bits are compared.
            mxcsrAfter = _mm_getcsr() & ~_MM_EXCEPT_MASK;
            x87After = fpu::x87ControlWord();
        }
        for (const auto& [when, mxcsr, x87] : {std::tuple{"at lock", probe->mxcsrAtLock, probe->x87AtLock},
                                               {"in a block", probe->mxcsr, probe->x87}}) {
            // 0x9FC0 is 0x8000 for flush-to-zero, 0x1F80 for the six exception masks and 0x0040
            // for denormals-are-zero; the rounding bits are 0, which means nearest.
            EXPECT_EQ(mxcsr, 0x9FC0u) << when << ": masked, nearest, flush-to-zero, denormals-are-zero";
            EXPECT_EQ(x87, 0x23F) << when << ": masked, nearest, double precision";
        }
        EXPECT_EQ(mxcsrAfter, ForeignMode::kMxcsr);
        EXPECT_EQ(x87After, ForeignMode::kX87);
    }
}

// The file's samples enter the chain here, so they are taken as the engine's input is.
TEST_F(Harness, TakesASampleOfAFloatFileThatIsNotFiniteAsZeroAndAHugeOneAsTheBound) {
    constexpr size_t kFrame = 3000;
    for (const OutsideSample& sample : kOutsideSamples) {
        Audio file = input;
        file[1][kFrame] = sample.value;
        writeWave("in.wav", file, 48000);
        // Stops the test on failure, because the comparison below would otherwise read the
        // "out.wav" of the sample before.
        ASSERT_EQ(run({}), WaveError::None);
        // One sample of the second channel is replaced; every other sample must come through
        // exactly, so an odd value may not spread to its neighbours or to the other channel.
        Audio expected = input;
        expected[1][kFrame] = sample.takenAs;
        const Audio output = readWave("out.wav");
        EXPECT_TRUE(output == expected) << sample << ", played as " << output[1][kFrame];
    }
}

TEST_F(Harness, SplitsAndCombinesBands) {
    // The number of upper bands is rate / 48000 - 1: 1 for 96000 and 3 for 192000. The 1 kHz tones
    // lie below 24 kHz, the limit of a 48 kHz stream, while 35, 40 and 80 kHz can only pass by way
    // of the upper bands.
    for (const auto& [bands, rate, hz] : {std::tuple{1u, 96000, 1000},
                                          {1, 96000, 40000},
                                          {3, 192000, 1000},
                                          {3, 192000, 35000},
                                          {3, 192000, 80000}}) {
        writeWave("in.wav", Audio(2, sine(hz, rate, 20000)), rate);
        for (const uint32_t flags : {0u, kRunOutOfPlace}) {
            EXPECT_EQ(run({.format = {.blockFrames = 1024, .upperBands = bands}, .flags = flags}),
                      WaveError::None);
            const Signal output = readWave("out.wav")[1];
            ASSERT_EQ(output.size(), 20000u);
            // Measures the last 16000 of 20000 frames, which leaves the start of the band filters
            // out. The level must hold within 0.1 dB, and distortion and noise stay 40 dB down.
            EXPECT_NEAR(toneDb(tail(output, 16000), hz, rate), 0, 0.1) << hz << " Hz of " << rate;
            EXPECT_LT(distortionAndNoiseDb(tail(output, 16000), hz, rate), -40) << hz << " Hz of " << rate;
        }
    }
}

TEST_F(Harness, PutsEachChannelWhereModulesLookForIt) {
    const Audio a = noiseAudio(8, 256);
    const Signal silent(256);
    // A file may have fewer channels than its layout. One channel without a mask enters a stereo
    // layout on the left, the right is silent, and the swap then moves it to the right: {silent,
    // a[0]}. Under the centre layout the same file stays a single channel. The last case goes from
    // one channel to seven and expects the centre at index 2 and again at index 6.
    const struct {
        ModuleId id;
        uint32_t inLayout, outLayout, fileMask;
        Audio input, output;
    } cases[] = {
        {EFXNODE_SWAP,
         DSP_LAYOUT_7_1,
         DSP_LAYOUT_7_1,
         kMask7Point1,
         a,
         {a[1], a[0], a[2], a[3], a[5], a[4], a[7], a[6]}},
        {EFXNODE_SWAP, DSP_LAYOUT_CENTRE, DSP_LAYOUT_CENTRE, 0, {a[0]}, {a[0]}},
        {EFXNODE_SWAP, DSP_LAYOUT_STEREO, DSP_LAYOUT_STEREO, 0, {a[0]}, {silent, a[0]}},
        {EFXNODE_TESTMIX,
         DSP_LAYOUT_CENTRE,
         DSP_LAYOUT_6_1,
         kMaskMono,
         {a[0]},
         {silent, silent, a[0], silent, silent, silent, a[0]}},
    };
    for (const auto& c : cases) {
        writeWave("in.wav", c.input, 48000, 32, c.fileMask);
        // "0 1 1" sets the swap switch from block 0, so the whole file is swapped. Its 256 frames
        // make two blocks.
        EXPECT_EQ(run({create(c.id), {c.inLayout, c.outLayout, 0, 128}, "0 1 1\n"}), WaveError::None);
        EXPECT_EQ(readWave("out.wav"), c.output) << c.inLayout << " to " << c.outLayout;
    }
}

TEST_F(Harness, KeepsTheSampleFormatAndObeysTheRateAndBlockCount) {
    writeWave("in.wav", input, 48000, 24);
    EXPECT_EQ(
        run({.format = {.sampleRate = 32000, .blockFrames = 128}, .flags = kRunSetsOutputRate, .blocks = 3},
            ""),
        WaveError::None);
    WaveFormat format;
    // Three blocks of 128 give 384 frames. The expected samples are read back from "in.wav"
    // because 24 bits have already rounded them. They are equal although the output says 32000 Hz,
    // so the rate is only written to the header and nothing is resampled.
    EXPECT_EQ(readWave("out.wav", &format)[1], slice(readWave("in.wav")[1], 0, 384));
    EXPECT_EQ(format.bitsPerSample, 24);
    EXPECT_EQ(format.sampleRate, 32000u);
}

TEST_F(Harness, ReportsWhatStopsARun) {
    // Has to come first, while there is no "in.wav" yet. From the next line on the file exists,
    // and each run departs from a working job in its own way.
    EXPECT_EQ(run({}), WaveError::Open);
    writeWave("in.wav", input, 48000);
    EXPECT_EQ(run({}, "missing.txt"), WaveError::Open);
    EXPECT_EQ(run({.format = {.blockFrames = 1024, .upperBands = 4}}), WaveError::OutOfMemory);
    EXPECT_EQ(run({.format = {.blockFrames = 1024, .upperBands = 2}}), WaveError::InvalidParameter);
    // The chain is locked for 8192 frames but the run asks for blocks of 128.
    EXPECT_EQ(run({.lockedFrames = 8192}), WaveError::InvalidParameter);
    EXPECT_EQ(run({.module = makeCom<SourceModule>(Audio{}, E_FAIL)}), WaveError::InvalidParameter);

    // More channels than the layout, one overhead, one beside the centre, two for one buffer.
    for (const uint32_t mask : {0x0, 0x803, 0x43, 0x301}) {
        // The masks other than 0 have three bits set, as many as the file has channels, so these
        // files are refused for the positions they name and not for a wrong count.
        writeWave("in.wav", noiseAudio(3, 128), 48000, 32, mask);
        EXPECT_EQ(run({}), WaveError::Read) << mask;
    }
}

TEST_F(Harness, ComparesThroughAProgramWithoutAShell) {
    const auto workspace = std::make_unique<LumoTest>();
    EXPECT_TRUE(workspace->CompareOutputFiles("echo", "are", "", "equal"));
    // The semicolon must reach echo as plain text. Through a shell it would end the command and
    // create a file x, which the check for an empty folder at the end would find.
    EXPECT_FALSE(workspace->CompareOutputFiles("echo", "max", "difference 0.5", "; touch x"));
    EXPECT_EQ(workspace->compareResult(), "difference 0.5 ; touch x\n");
    // The words "are equal" are not enough: the program must also exit with 0, and after a failure
    // no result text is kept.
    EXPECT_FALSE(workspace->CompareOutputFiles("sh", "-c", "echo are equal; exit 1", ""));
    EXPECT_EQ(workspace->compareResult(), "");
    // An argument of 1000 characters, one with a zero byte inside and a program that does not
    // exist each count as "not equal".
    EXPECT_FALSE(workspace->CompareOutputFiles("echo", "are equal", std::string(1000, 'a'), ""));
    EXPECT_FALSE(workspace->CompareOutputFiles("echo", "are equal", std::string("a\0b", 3), ""));
    EXPECT_FALSE(workspace->CompareOutputFiles("./missing", "", "", ""));
    EXPECT_TRUE(std::filesystem::is_empty(here.path()));
}

// The digits are matched from their end, so "take2192k" gives 192000 although a 2 stands before
// it. A "k" of either case multiplies by 1000, and a name without a known rate gives 0. For masks,
// 0 is taken like 0x3, plain stereo.
TEST(HarnessNames, GiveRatesAndLayouts) {
    for (const auto& [name, rate] : {std::pair{"a_8k.wav", 8000u},
                                     {"48K.wav", 48000},
                                     {"take2192k.wav", 192000},
                                     {"a44100.wav", 44100},
                                     {"a176400.wav", 176400},
                                     {"48000.wav", 48000},
                                     {"k.wav", 0},
                                     {"1.wav", 0},
                                     {"speech.wav", 0},
                                     {"", 0}})
        EXPECT_EQ(RateFromFileName(name), rate) << name;
    for (const auto& [mask, id] : {std::pair{0u, 1u}, {0x3, 1}, {0x4, 15}, {0x637, 11}, {0x60F, 20}})
        EXPECT_EQ(ChannelMaskToLayoutId(mask), id) << mask;
}

}  // namespace
}  // namespace qvapo::test
