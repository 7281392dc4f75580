/*
 * Tests the voice effects from their helpers up to whole signals. FormantWarp and intonationRatio
 * are checked as plain functions of numbers; Core then wraps the effect state with the spectrum
 * buffers it works in. Its process method sends audio through hop by hop, while hearBins and the
 * last two tests bypass the audio path and hand spectra straight to single stages. Those tests set
 * fields of the state directly, so they depend on its layout.
 */
#include "DSP/LumoDSP/VoiceEffects/VoiceFx.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DSP/LumoDSP/VoiceEffects/Intonation.h"
#include "Effects/VoiceEffects/Voices.h"

namespace qvapo::test {
namespace {

/// A core that is switched on, with the memory that it borrows.
struct Core {
    explicit Core(uint32_t rate) {
        voice_fx_init(state, {.sampleRate = rate, .blockFrames = voice_fx_hop_size(rate)},
                      {.spectrum = {re.data(), im.data()}});
        set(VOICE_FX_ENABLE, 1);
    }

    core_status set(uint32_t index, float value) { return voice_fx_set_param(state, index, value); }

    // Overwrites its own copy of the audio hop by hop and leaves a remainder shorter than a hop as
    // it was. The second output is not returned. The state carries over, so a second call
    // continues the signal.
    Signal process(Signal audio) {
        Signal dry(state.hop);
        for (size_t at = 0; at + state.hop <= audio.size(); at += state.hop)
            voice_fx_process(state, {.in = {&audio[at]}, .out = {&audio[at], dry.data()}});
        return audio;
    }

    /// The pitch that it takes for a frame with lines at the multiples of `bins`, or with a flat spectrum.
    float hearBins(size_t bins) {
        // Testing for 0 first also keeps the remainder from dividing by zero.
        for (size_t k = 0; k < re.size(); ++k)
            re[k] = bins == 0 || k % bins == 0 ? 1 : 0;
        re[state.pitch.firstBin] = bins == 0 ? 1e9f : 0;  // leaves the rest of a flat one below the mean
        voice_fx_estimate_pitch({re.data(), im.data()}, state);
        return state.pitch.current;
    }

    // The state holds pointers into these buffers, so they must keep their size, and a copy of a
    // Core would still point into the first one.
    Signal re = Signal(kVoiceFxMaxBins), im = Signal(kVoiceFxMaxBins);
    VoiceFxState state;
};

TEST(FormantWarp, MapsEachTargetToItsNaturalFormantAndKeepsTheAnchor) {
    FormantWarp warp;
    // Before targets are set, the warp changes nothing.
    EXPECT_FLOAT_EQ(warp.sourceOf(1234), 1234);
    warp.setTargets({600, 1000, 2500});
    // Straight lines join the points: 800 lies halfway between the targets 600 and 1000, so it
    // maps halfway between 400 and 1400, to 900. The anchor at 6000 maps to itself.
    for (const auto& [target, source] :
         {std::pair{0, 0}, {300, 200}, {600, 400}, {800, 900}, {1000, 1400}, {2500, 2000}, {6000, 6000}})
        EXPECT_NEAR(warp.sourceOf(target), source, 0.01) << target;

    // Equal or falling targets must not divide by zero or run backwards. Just below 800 the first
    // line still holds, 799 * 400 / 800 = 399.5; from 800 on, the line from 700 at 2000 to the
    // anchor takes over.
    warp.setTargets({800, 800, 700});
    EXPECT_NEAR(warp.sourceOf(799), 399.5, 0.01);
    EXPECT_NEAR(warp.sourceOf(800), 2000 + 100 * 4000 / 5300.0, 0.01);
}

// Around a mean of 100, a pitch of 110 with strength 5 goes to 100 + 10 * 5 = 150. A target below
// the mean moves by 1.5 instead of 5, so 90 goes to 85, and so does 110 with strength -5. The
// ratio is held between 0.5 and 2, and a pitch of 0 gives 1.
TEST(Intonation, FallsLessSteeplyThanItRisesAndNeverBeyondAnOctave) {
    EXPECT_FLOAT_EQ(intonationRatio(110, 100, 5), 150.0f / 110);
    EXPECT_FLOAT_EQ(intonationRatio(90, 100, 5), 85.0f / 90);
    EXPECT_FLOAT_EQ(intonationRatio(110, 100, -5), 85.0f / 110);
    EXPECT_EQ(intonationRatio(400, 100, 5), 2);
    EXPECT_EQ(intonationRatio(400, 100, -1), 0.5f);
    EXPECT_EQ(intonationRatio(0, 100, 5), 1);
}

TEST(VoiceFxCore, RefusesBadIndicesAndValues) {
    Core core(48000);
    EXPECT_EQ(core.set(VOICE_FX_PARAM_COUNT, 0), CORE_BAD_INDEX);
    for (const float hz : {199.0f, 801.0f, NAN})
        EXPECT_EQ(core.set(VOICE_FX_FORMANT_1_HZ, hz), CORE_OUT_OF_RANGE) << hz;
    for (const float hz : {200.0f, 800.0f})
        EXPECT_EQ(core.set(VOICE_FX_FORMANT_1_HZ, hz), CORE_OK) << hz;
}

TEST(VoiceFxCore, HoldsThePitchForOneUnvoicedFrame) {
    Core core(16000);  // 15.625 Hz a bin
    EXPECT_FLOAT_EQ(core.hearBins(10), 10);
    // The correction is 1 Hz, or 1 / 15.625 = 0.064 bins, which turns 15 into 14.936.
    EXPECT_FLOAT_EQ(core.hearBins(15), 15 - 1 / 15.625f);  // 234 Hz is among those corrected
    core.state.pitch.firstBin = 1;                         // which is no candidate's harmonic
    EXPECT_FLOAT_EQ(core.hearBins(0), 15 - 1 / 15.625f);
    // The second frame without a pitch in a row gives up the held value.
    EXPECT_EQ(core.hearBins(0), 0);
}

TEST(VoiceFxCore, ALowVoiceGetsItsOwnPitchFactor) {
    for (const auto& [hz, shiftedHz] : {std::pair{120, 180}, {260, 260}}) {
        Core core(16000);
        core.set(VOICE_FX_LOW_VOICE_SWITCH, 1);
        core.set(VOICE_FX_LOW_VOICE_FACTOR, 1.5f);
        // Only the last 4096 samples count, after the pitch has been found and the factor has
        // taken hold.
        const Signal output = tail(core.process(saw(16000, 16384, hz)), 4096);
        EXPECT_NEAR(strongestHz(output, 100, 300, 2, 16000), shiftedHz, 4);
    }
}

TEST(VoiceFxCore, ALowVoiceFactorNearZeroCannotStallIt) {
    Core core(16000);
    core.set(VOICE_FX_LOW_VOICE_FACTOR, 0.1f);
    core.set(VOICE_FX_LOW_VOICE_SWITCH, 1);
    const Signal voice = saw(16000, 8192, 125);
    core.process(voice);
    // The setter accepts 0.1, but the value in use is raised to 0.25.
    EXPECT_EQ(core.state.live[VOICE_FX_LOW_VOICE_FACTOR], 0.25f);
    // Without this the loop below would prove nothing, since the factor matters only to a voice
    // judged low.
    ASSERT_TRUE(core.state.lowVoice);

    for (const float factor : {0.0f, 1e-30f, 1.0f}) {
        core.set(VOICE_FX_LOW_VOICE_FACTOR, factor);
        EXPECT_NEAR(rmsDb(tail(core.process(voice), 4096)), rmsDb(voice), 0.5) << factor;
    }
}

TEST(VoiceFxCore, AddsTheDrySignalUndelayedAndPassesThroughWhileOff) {
    const Signal voice = saw(16000, 4096);
    Core withDry(16000);
    withDry.set(VOICE_FX_DRY_LEVEL, 0.5f);
    // A fresh core supplies the wet signal, so both start from the same empty history.
    EXPECT_LT(maxDifference(withDry.process(voice), mixed(Core(16000).process(voice), voice, 0.5)), 1e-6);
    withDry.set(VOICE_FX_ENABLE, 0);
    // Exact, although the core has just processed a signal: nothing held over from it may leak
    // into the copy.
    EXPECT_EQ(withDry.process(voice), voice);
}

TEST(VoiceFxCore, ReadsABandThatCrossesNyquistFromTheMirroredBins) {
    // One harmonic at bin 250 of 256, moved down by exactly 10 bins with no turn of phase.
    Core core(8000);
    core.state.pitch.current = 250;
    core.state.pitch.bandEdges = {245, 262};
    core.state.pitch.edgeCount = 2;
    // Equal clocks stand for no phase difference between source and target, so the bins arrive
    // unrotated.
    core.state.sourceClock = core.state.targetClock = core.state.hop;
    const Signal re = ramp(256, 1), im = ramp(256, 1001);
    voice_fx_shift_harmonics({core.re.data(), core.im.data()}, {re.data(), im.data()}, core.state,
                             {0.96f, 1});
    // Each target bin reads 10 bins higher. Bin 245 takes 255; 246 takes 256, the Nyquist bin,
    // whose real value is stored in im[0]; 249 takes 259, which mirrors to 512 - 259 = 253 with
    // the imaginary part negated.
    for (const auto& [bin, expectedRe, expectedIm] :
         {std::tuple{245, re[255], im[255]}, {246, im[0], 0.0f}, {249, re[253], -im[253]}}) {
        EXPECT_NEAR(core.re[bin], expectedRe, 0.1) << bin;
        EXPECT_NEAR(core.im[bin], expectedIm, 0.1) << bin;
    }
}

TEST(VoiceFxCore, WindowsASpectrumWithTheRisingSine) {
    Signal re(8, 8.0f), im(8, -8.0f);
    voice_fx_window_spectrum({re.data(), im.data()}, kCosineWindow512, 16, 32);
    // The 8 samples are the rising quarter of a sine of period 32. An input of 8 comes out with
    // amplitude 1, so the call also scales by 1/8.
    const Signal expected = sine(1, 32, 8);
    EXPECT_LT(maxDifference(re, expected), 1e-6);
    EXPECT_LT(maxDifference(im, scaled(expected, -1)), 1e-6);
}

}  // namespace
}  // namespace qvapo::test
