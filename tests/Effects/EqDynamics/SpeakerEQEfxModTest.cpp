/*
 * Writes tuning files into a temporary folder, points the speaker equaliser at them through its
 * path keys and compares what it plays with plain gains, delays or direct convolution. A file's
 * transform size also sets the delay, so a new file can change timing as well as sound. Several
 * tests therefore swap files, modes or the enable key on a running chain and check that no old
 * audio and no half-loaded table is heard. The last test calls the parser directly, with good and
 * damaged text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Effects/EqDynamics/SpeakerEqTuning.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/SpeakerEqFile.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

Key<std::wstring> pathKey(DWORD set) { return QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(set); }

// One tap has the same response at every frequency, so the block is a plain gain. Its size of 256
// adds no delay, which lets tests compare output and input frame by frame.
std::string gainBlock(uint32_t rate, float gain) { return responseBlock(rate, 256, {{gain}}); }

/// A 48 kHz block whose counts and rows need not agree.
std::string rawBlock(std::string_view counts, std::string_view row, size_t rows) {
    std::string text = "fs 48000\n" + std::string(counts) + '\n';
    for (size_t i = 0; i < rows; ++i)
        (text += row) += '\n';
    return text;
}

// The reference for the module: a direct sum, kept in double so that its own rounding stays small.
// Input before the first sample counts as silence.
Signal convolved(const Signal& x, const Signal& taps) {
    Signal y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double sum = 0;
        for (size_t k = 0; k < taps.size() && k <= i; ++k)
            sum += static_cast<double>(taps[k]) * x[i - k];
        y[i] = static_cast<float>(sum);
    }
    return y;
}

class SpeakerEq : public testing::Test {
protected:
    // The counter gives each call a new name, so a new text also means a new path, and files
    // written earlier stay there to be switched back to.
    std::wstring file(const std::string& lines) {
        return folder_.write(std::to_string(++files_), "speakereq\n" + lines).wstring();
    }

    static Chain enabled(Format format, Settings settings = {}) {
        settings.push_back({PKEY_QV_SpeakerEQ_1, true});
        return Chain({EFXNODE_ORIM_SPEAKEREQ}, format, settings);
    }

private:
    TempFolder folder_;
    int files_ = 0;
};

TEST_F(SpeakerEq, WithoutAFileOnlyDelaysEverySpeakerAlike) {
    const Audio input = noiseAudio(8, 4800);
    const Audio output = enabled(layout(kMask7Point1, 48000)).processAligned(input);
    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_LT(maxDifference(output[c], delayed(input[c], 512)), 1e-5) << c;
}

TEST_F(SpeakerEq, EqualsDirectConvolutionAtEverySizeOnARunningStream) {
    const Audio input = noiseAudio(2, 4800);
    Chain chain = enabled(stereo(48000));
    // The size falls, rises and falls again on one chain, so changes in both directions are
    // covered. The delay is not proportional to it: 512 frames at 1024, 128 at 512 and none at
    // 256.
    for (const auto& [fftSize, delay] : {std::pair{1024, 512}, {512, 128}, {1024, 512}, {256, 0}}) {
        const Audio taps = noiseAudio(2, fftSize / 2 + 1, 0.05, fftSize);
        chain.set(pathKey(0), file(responseBlock(48000, fftSize, taps)));
        chain.settle();
        const Audio output = chain.processAligned(input);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_LT(maxDifference(output[c], delayed(convolved(input[c], taps[c]), delay)), 1e-4)
                << fftSize;
    }
}

TEST_F(SpeakerEq, TakesTheResponsesOfTheRatesFamily) {
    const Settings settings{{pathKey(0), file(gainBlock(44100, 0.25f) + gainBlock(48000, 0.5f))}};
    // 88200 is twice 44100 and 192000 four times 48000, so they take those blocks. 64000 and 32000
    // belong to neither family and stay at unity gain.
    for (const auto& [rate, gain] :
         {std::pair{44100, 0.25}, {88200, 0.25}, {48000, 0.5}, {192000, 0.5}, {64000, 1.0}, {32000, 1.0}})
        EXPECT_NEAR(enabled(stereo(rate), settings).gainDbAt(1000, 1, 1), toDb(gain), 0.01) << rate;
}

TEST_F(SpeakerEq, TakesTheSetOfTheSpeakerMode) {
    Chain chain = enabled(stereo(48000), {{pathKey(0), file(gainBlock(48000, 0.5f))},
                                          {PKEY_QV_SharedTuning, file(gainBlock(48000, 0.25f))},
                                          {pathKey(2), file(gainBlock(48000, 2.0f))}});
    // Mode 1 reads its path from PKEY_QV_SharedTuning instead of the numbered keys, and the
    // unknown mode 7 falls back to set 0. It is still selected when set 0 loses its file below,
    // which must bring the gain to unity.
    for (const auto& [mode, gain] : {std::pair{0u, 0.5}, {1u, 0.25}, {2u, 2.0}, {7u, 0.5}}) {
        chain.set(QVPKEY_ORIM_Speaker_Mode, mode);
        EXPECT_NEAR(chain.gainDbAt(1000), toDb(gain), 0.01) << mode;
    }
    chain.set(pathKey(0), L"no such file");
    EXPECT_NEAR(chain.gainDbAt(1000), 0, 0.01);
}

TEST_F(SpeakerEq, KeepsItsResponsesWhenAFileHasNoneItCanUse) {
    Chain chain = enabled(stereo(48000), {{pathKey(0), file(gainBlock(48000, 0.5f))}});
    const Audio input = noiseAudio(2, 960);
    // Unlike a missing file, one that can be read but holds no usable block must leave the old
    // gain of 0.5 in force.
    for (const std::string& lines :
         {rawBlock("9 128", "2 0 2 0", 600), rawBlock("2 100000", "2 0 2 0", 600),
          rawBlock("2 128", "2 0 inf 0", 128), std::string("fs 48000\n2"), std::string(5000, '\xFF')}) {
        chain.set(pathKey(0), file(lines));
        chain.settle(0);
        EXPECT_LT(maxDifference(chain.processAligned(input)[1], scaled(input[1], 0.5)), 1e-5);
    }
}

TEST_F(SpeakerEq, WhileOffAppliesTheBypassGainAndForgetsItsAudio) {
    const Audio input = noiseAudio(2, 4800);
    Chain chain = enabled(stereo(48000), {{pathKey(0), file("bypass 0.5\n")}});
    chain.process(input);
    // The new path arrives together with the switch off, and the gain must stay at the 0.5 of the
    // file loaded before, not go to 2.
    chain.set({{PKEY_QV_SpeakerEQ_1, false}, {pathKey(0), file("bypass 2\n")}});
    chain.process(input);
    chain.settle();
    EXPECT_LT(maxDifference(chain.processAligned(input)[1], scaled(input[1], 0.5)), 1e-6);

    chain.set(PKEY_QV_SpeakerEQ_1, true);
    EXPECT_EQ(peak(interleave(chain.process(Audio(2, Signal(4800))))), 0.0);
}

TEST_F(SpeakerEq, DelaysTheUpperBandWithoutFilteringIt) {
    Chain chain({EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_SPEAKEREQ, EFXNODE_ORIM_BANDCOMBINE}, stereo(96000),
                {{PKEY_QV_SpeakerEQ_1, true}, {pathKey(0), file(responseBlock(48000, 1024, {{0.5f}}))}});
    const Signal response = chain.impulseResponse(4096)[0];
    // The correction holds the main band back by 512 frames at 48000 Hz, which are 1024 at 96000
    // Hz. The first window shows that band halved, and the next one the upper band at its full
    // level.
    EXPECT_NEAR(responseDbAt(slice(response, 1024, 512), 1000, 96000), toDb(0.5), 0.05);
    EXPECT_NEAR(responseDbAt(slice(response, 1536, 512), 40000, 96000), 0, 0.05);
}

TEST_F(SpeakerEq, HoldsTheOtherSpeakersBackInEveryBandAsLongAsTheFrontPair) {
    Chain chain({EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_SPEAKEREQ, EFXNODE_ORIM_BANDCOMBINE},
                layout(kMask5Point1, 96000),
                {{PKEY_QV_SpeakerEQ_1, true}, {pathKey(0), file(responseBlock(48000, 1024, {{1.0f}}))}});
    // With a tap of 1.0 the correction changes no level, so the front response shows the delay and
    // the band split alone, and the uncorrected speakers can be held against it.
    const Signal front = chain.impulseResponse(4096, kFrontLeft)[kFrontLeft];
    EXPECT_LT(peak(slice(front, 0, 1000)), 1e-4);  // held back by the correction
    EXPECT_NEAR(responseDbAt(front, 1000, 96000), 0, 0.05);
    for (const size_t speaker : {kFrontCentre, kBackLeft})
        EXPECT_LT(maxDifference(chain.impulseResponse(4096, speaker)[speaker], front), 1e-4) << speaker;
}

// Shrunk while running, the upper band's lines flush in what silence their shorter delay takes; grown
// again, they reach back to where they ended at the old size: nothing that they held there may come out.
TEST_F(SpeakerEq, PlaysNothingTheUpperBandHeldForAnotherSize) {
    const std::wstring large = file(responseBlock(48000, 1024, {{1.0f}}));
    Chain chain({EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_SPEAKEREQ, EFXNODE_ORIM_BANDCOMBINE}, stereo(96000),
                {{PKEY_QV_SpeakerEQ_1, true}, {pathKey(0), large}});
    chain.process(noiseAudio(2, 9600, 0.5));
    chain.set(pathKey(0), file(responseBlock(48000, 256, {{1.0f}})));
    chain.process(Audio(2, Signal(9600)));  // 100 ms: longer than every delay at either size
    // Silence has to be reached here first, or sound after the switch back could not be put down
    // to the lines.
    ASSERT_LT(peak(interleave(chain.process(Audio(2, Signal(960))))), fromDb(-90));
    chain.set(pathKey(0), large);
    EXPECT_LT(peak(interleave(chain.process(Audio(2, Signal(19200))))), fromDb(-90));
}

TEST_F(SpeakerEq, NeverHearsHalfATableWhileReloadsAreRacing) {
    // At this size a block depends on one table alone, so every sample has the gain of one file or the other.
    const std::wstring files[] = {file(gainBlock(48000, 0.5f)), file(gainBlock(48000, -0.5f))};
    Chain chain = enabled(stereo(48000), {{pathKey(0), files[0]}});
    std::atomic<bool> reloading = true;
    // Declared after the chain, the files and the flag, the thread is joined before they are
    // destroyed, even when a failed ASSERT leaves the test early.
    std::jthread loader([&] {
        for (int i = 0; i < 200; ++i)
            chain.set(pathKey(0), files[i % 2]);
        reloading = false;
    });

    const Audio input = noiseAudio(2, 960);
    do {
        const Signal output = chain.processAligned(input)[0];
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR(std::abs(output[i]), 0.5 * std::abs(input[0][i]), 1e-5);
    } while (reloading);
    chain.settle();
    // The last reload has i = 199, which is odd, so the file with -0.5 must win.
    EXPECT_LT(maxDifference(chain.processAligned(input)[0], scaled(input[0], -0.5)), 1e-5);
}

TEST(SpeakerEqTuning, ReadsBothFormsAndSkipsWhatItCannotUse) {
    // A row holds a real and an imaginary part per channel, so 0.25 is the right speaker's and the
    // nines belong to a third channel.
    const std::string good = rawBlock("3 128", "0.5 0 0.25 0 9 9", 128);
    const std::string section = "speakereq\n";
    const struct {
        const char* what;
        std::string text;
        // Twice the number of bins. 1024 with a gain of 1.0 is what remains when no block is
        // taken. The cut block does set 256, but bin 100 lies past its 50 rows and reads 1.0.
        uint32_t fftSize;
        float right;  ///< the right speaker's real part at bin 100
        float bypass = 1.0f;
    } cases[] = {
        {"a section", "# notes\nSPEAKEREQ\nother\nbypass 0.5\n" + good, 256, 0.25f, 0.5f},
        {"a set", "set desk\nbypass 0.5\n" + gainBlock(96000, 2.0f) + good, 256, 0.25f, 0.5f},
        {"one channel", section + rawBlock("1 256", "0.5 0", 256), 512, 0.5f},
        {"the later section", section + "bypass 0.5\n\nspeakereq\nbypass 0.75\n", 1024, 1.0f, 0.75f},
        {"a closed section", section + "\nbypass 0.5\n" + good, 1024, 1.0f},
        {"keywords that do not scan", section + "bypass loud\nFS" + good.substr(2), 1024, 1.0f},
        {"nine channels", section + rawBlock("9 128", "2 0 2 0 2 0 2 0 2 0 2 0 2 0 2 0 2 0", 128), 1024,
         1.0f},
        {"too many bins", section + rawBlock("2 100000", "2 0 2 0", 600), 1024, 1.0f},
        {"absurd counts", "set x\n" + rawBlock("2000000000 2000000000", "2 0", 3) + good, 256, 0.25f},
        {"odd bins after a good block", section + good + rawBlock("1 200", "2 0", 200), 256, 0.25f},
        {"not a number", section + rawBlock("2 128", "2 0 2 0", 127) + "2 0 2 nan\n", 1024, 1.0f},
        {"beyond a float", section + rawBlock("2 128", "2 0 2 0", 127) + "2 0 2 1e39\n", 1024, 1.0f},
        {"beyond a double", section + rawBlock("2 128", "2 0 2 0", 127) + "2 0 2 1e999\n", 1024, 1.0f},
        {"a cut block", section + rawBlock("2 128", "2 0 2 0", 50), 256, 1.0f},
        {"garbage in a set", "set x\n\x01?? fs\n" + good, 1024, 1.0f},
    };
    for (const auto& [what, text, fftSize, right, bypass] : cases) {
        SpeakerEqTuning tuning;
        parseSpeakerEqTuning(text, tuning);
        EXPECT_EQ(tuning.at48000.fftSize, fftSize) << what;
        EXPECT_EQ(tuning.at48000.re[1][100], right) << what;
        EXPECT_EQ(tuning.bypassGain, bypass) << what;
        // No case has a block for 44100 Hz, so that table must keep its defaults throughout.
        EXPECT_EQ(tuning.at44100.re, SpeakerResponses().re) << what;
    }
}

}  // namespace
}  // namespace qvapo::test
