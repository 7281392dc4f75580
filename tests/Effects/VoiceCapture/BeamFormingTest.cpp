/*
 * Tests two beamformers for a pair of microphones. The fixed one takes its weights from a text
 * file, which the helpers generate and write to a temporary folder, and its output is compared
 * with delayed, scaled or summed input. The adaptive one works between a forward and an inverse
 * transform and is judged by its gain over the left microphone, once it has had time to adapt. A
 * delay between the two channels stands for the direction of a source.
 */
#include <numbers>
#include <sstream>

#include "Effects/VoiceCapture/Microphone.h"
#include "Module/EffectTypes.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

const Settings kOn{{kBeamFormingEnableKey, true}};

// ---- The fixed beam

/// A block of a parameter file in which each microphone has one gain and one delay in samples.
std::string weightBlock(std::string_view rate, std::array<double, 2> gains, std::array<int, 2> delays = {}) {
    // Nine significant digits are enough to bring a float back unchanged from text.
    std::ostringstream text;
    text.precision(9);
    // The second line gives the number of microphones and the number of rows.
    text << "fs " << rate << "\n2 512\n";
    for (int k = 0; k < 512; ++k) {
        for (size_t m = 0; m < 2; ++m) {
            // A delay of d samples turns bin k by -2 * pi * k * d / 1024. With d = 3, bin 512
            // turns by -3 * pi, so its weight is real, the negative gain.
            const auto weight = [&](int bin) {
                return std::polar(gains[m], -2 * std::numbers::pi * bin * delays[m] / 1024);
            };
            // Bins 0 and 512 are both real. Row 0 therefore holds bin 512 in the place of its own
            // imaginary part, and 512 rows are enough for 513 bins.
            text << weight(k).real() << ' ' << (k == 0 ? weight(512).real() : weight(k).imag()) << ' ';
        }
        text << '\n';
    }
    return text.str();
}

Audio fixedBeam(const std::string& file, const Audio& input, uint32_t rate = kVoiceRate) {
    // Declared before the chain, so the folder outlives it.
    const TempFolder folder;
    Chain chain({EFXNODE_ORIM_MICBEAM}, stereo(rate),
                {{kBeamFormingEnableKey, true},
                 {PKEY_QV_MicBeam_1, folder.write("beam.txt", file).wstring().c_str()}});
    return chain.processAligned(input);
}

TEST(FixedBeam, SumsThePairWithoutAFileAndLeavesOtherStreamsAlone) {
    const Audio input = noiseAudio(2, 4800, 0.25);
    Chain chain({EFXNODE_ORIM_MICBEAM}, mono(kVoiceRate), kOn);
    EXPECT_TRUE(chain.listsEffect(kEffectBeamForming));
    // A mono stream has no pair to combine and passes exactly, though the effect is still listed.
    // Stereo without a file gives the plain sum on both channels, and at 96000 Hz the input passes
    // untouched.
    EXPECT_EQ(chain.processAligned({input[0]})[0], input[0]);

    chain.relock(stereo(kVoiceRate));
    for (const Signal& channel : chain.processAligned(input))
        EXPECT_LT(maxDifference(channel, mixed(input[0], input[1])), 1e-5);

    chain.relock(stereo(96000));
    EXPECT_EQ(chain.processAligned(input), input);
}

TEST(FixedBeam, DelayAndSumWeightsSteerTheBeam) {
    const std::string file = "micbeam\n" + weightBlock("16000", {0.5, 0.5}, {3, 0});
    const Signal source = noise(4800, 0.25);
    // The weights delay the left channel by 3 samples, which lines it up with the right: 0.5 + 0.5
    // gives the source at full level.
    EXPECT_LT(maxDifference(fixedBeam(file, {source, delayed(source, 3)})[1], delayed(source, 3)), 1e-5);
    // From the other side, the two halves of white noise add up in power only.
    EXPECT_NEAR(rmsDb(fixedBeam(file, {delayed(source, 3), source})[1]) - rmsDb(source), -3, 0.3);
}

TEST(FixedBeam, ComesOnAgainWithoutTheLastHopOfWhatItHeard) {
    const TempFolder folder;
    const std::string file = "micbeam\n" + weightBlock("16000", {0.5, 0.5}, {3, 0});
    Chain chain({EFXNODE_ORIM_MICBEAM}, stereo(kVoiceRate),
                {{kBeamFormingEnableKey, true},
                 {PKEY_QV_MicBeam_1, folder.write("beam.txt", file).wstring().c_str()}});
    const size_t call = chain.callFrames();
    chain.process(noiseAudio(2, 4 * call, 0.25));
    chain.set(kBeamFormingEnableKey, false);
    // Runs on with other noise while the beam is off. When it is on again it gets only silence, so
    // any sample other than zero would be sound kept from before.
    chain.process(noiseAudio(2, call, 0.25, 2));
    chain.settle(0.1);
    chain.set(kBeamFormingEnableKey, true);
    const Audio output = chain.process(Audio(2, Signal(4 * call)));
    EXPECT_EQ(peak(interleave(output)), 0);
}

TEST(FixedBeam, TakesOnlyTheSoundBlocksOfAFile) {
    const std::string halfLeft = weightBlock("16000", {0.5, 0});
    // Gains of 2 and 3 are far from both expected results, so a block taken by mistake shows at
    // once.
    const std::string other = weightBlock("16000", {2, 3});
    // The rows alone, behind the "2 512" line, to be put under false counts.
    const std::string values = other.substr(other.find("512\n") + 4);
    // The search starts before the final newline, so it finds the end of the last row but one, and
    // that newline is kept.
    const std::string allButLastRow = other.substr(0, other.rfind('\n', other.size() - 2) + 1);
    struct Case {
        const char* name;
        std::string file;
        bool takesHalfLeft;
    };
    const Audio input = noiseAudio(2, 2048, 0.25);
    for (const auto& [name, file, takesHalfLeft] : {
             Case{"plain", "micbeam\n" + halfLeft, true},
             {"other header, comments", "notes\nMicArrayFourTwo v2\n# tuned\n" + halfLeft, true},
             {"later block wins, after an empty line", "MICBEAM\n" + other + "\n\n" + halfLeft, true},
             {"unlisted rate", "micbeam\n" + weightBlock("16000.5", {2, 3}) + "\n" + halfLeft, true},
             {"too many rows", "micbeam\n" + halfLeft + "fs 16000\n2 513\n" + values + "1 1 1 1\n", true},
             {"too many columns", "micbeam\nfs 16000\n4 256\n" + values + "\n" + halfLeft, true},
             {"huge and negative counts",
              "micbeam\nfs 16000\n-2 9\nfs 16000\n2000000000 2000000000\n" + halfLeft, true},
             {"cut short", "micbeam\n" + halfLeft + allButLastRow, true},
             {"not a number", "micbeam\n" + halfLeft + allButLastRow + "1 nan 1 1\n", true},
             {"too large", "micbeam\n" + halfLeft + allButLastRow + "1 1 1e60 1\n", true},
             {"no header", "mic beam\n" + halfLeft, false},
             {"section has ended", "micbeam\n\n" + halfLeft, false},
             {"another rate", "micbeam\n" + weightBlock("48000", {0.5, 0}), false},
         }) {
        // A file with no usable block gives the plain sum, as no file does. A broken block is
        // dropped without harm to a good one before or after it. An empty line directly after the
        // header ends the section, but between two blocks it does not.
        const Signal expected = takesHalfLeft ? scaled(input[0], 0.5) : mixed(input[0], input[1]);
        EXPECT_LT(maxDifference(fixedBeam(file, input)[0], expected), 1e-5) << name;
    }
}

// ---- The adaptive beam

Chain adaptiveBeam(Format format = stereo(kVoiceRate)) {
    return {{EFXMOD_STFT, EFXNODE_ORIM_MICBEAMPLUS, EFXMOD_ISTFT}, format, kOn};
}

/// The level of the beam over that of the left microphone, once it has had a second to settle.
double beamGainDb(Chain& chain, const Audio& input) {
    // Taken from the chain because a test may run at several rates. The input must last 2 s, as
    // the second of them is measured.
    const uint32_t rate = chain.formats().input.sampleRate;
    const Audio output = chain.process(input);
    EXPECT_EQ(output[0], output[1]);
    return changeDb(output[0], input[0], 1, 2, rate);
}

TEST(AdaptiveBeam, PassesTheFrontAndRejectsEitherSide) {
    // Each delay is 125 microseconds: 2 / 16000 = 1 / 8000 = 6 / 48000. The source therefore comes
    // from the same direction at all three rates.
    for (const auto& [rate, delay] : {std::pair{16000u, 2}, {8000u, 1}, {48000u, 6}}) {
        const Signal source = gaussianNoise(2 * rate, 0.05);
        Chain chain = adaptiveBeam(stereo(rate));
        EXPECT_LT(beamGainDb(chain, {source, delayed(source, delay)}), -18) << rate;
        // Starts the other side afresh, without what the beam learned from the first. The front
        // source follows on the same lock, so the beam has to recover from rejecting a side. Its
        // two equal channels come out 3 dB above one microphone.
        chain.relock();
        EXPECT_LT(beamGainDb(chain, {delayed(source, delay), source}), -18) << rate;
        EXPECT_NEAR(beamGainDb(chain, {source, source}), 3, 0.5) << rate;
    }
}

TEST(AdaptiveBeam, FollowsItsSettings) {
    const Signal source = gaussianNoise(2 * kVoiceRate, 0.05);
    const Audio side{source, delayed(source, 1)};  // 25 degrees off, or 5 with the widest spacing
    Chain chain = adaptiveBeam();
    EXPECT_LT(beamGainDb(chain, side), -18);
    // At 90 the same side source counts as front and passes with the gain of 3 dB.
    chain.set(PKEY_QV_MicBeamPlus_2, 90.0f);
    EXPECT_NEAR(beamGainDb(chain, side), 3, 0.5);

    // With 0.25 as spacing the source is only 5 degrees off, within the 30 set here, so it passes,
    // now at the -6 dB of the last setting.
    chain.set(
        {{PKEY_QV_MicBeamPlus_2, 30.0f}, {kMicrophoneSpacingKey, 0.25f}, {PKEY_QV_MicBeamPlus_4, -6.0f}});
    EXPECT_NEAR(beamGainDb(chain, side), -6, 0.5);
    // The gain of -6 dB stays in force, so the 7 is ignored rather than applied or replaced by the
    // default of 3.
    chain.set({{kMicrophoneSpacingKey, 0.005f}, {PKEY_QV_MicBeamPlus_4, 7.0f}});  // both out of range
    EXPECT_NEAR(beamGainDb(chain, side), -6, 0.5);
}

TEST(AdaptiveBeam, CopesWithoutASecondMicrophoneOrASection) {
    // One dead microphone or two very unequal ones must not lead to a division by zero or an
    // overflow. The quietest signal has a power near (0.05e-19)^2 = 2.5e-41, below the smallest
    // normal float of about 1.2e-38.
    const Signal source = gaussianNoise(kVoiceRate, 0.05);
    for (const Audio& input : {Audio{source, Signal(kVoiceRate)},
                               {Signal(kVoiceRate), source},
                               {scaled(source, 1e-19), scaled(source, 20)}})
        EXPECT_TRUE(allFinite(adaptiveBeam().process(input)[0]));

    Chain single = adaptiveBeam(mono(kVoiceRate));
    EXPECT_LT(maxDifference(runInStep(single, source, 512), source), 1e-5);

    const Audio pair = noiseAudio(2, 4800);
    // Without the transforms around it the module passes both channels exactly, even when enabled.
    EXPECT_EQ(Chain({EFXNODE_ORIM_MICBEAMPLUS}, stereo(kVoiceRate), kOn).processAligned(pair), pair);
}

}  // namespace
}  // namespace qvapo::test
