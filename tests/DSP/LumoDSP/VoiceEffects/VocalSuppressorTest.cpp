/*
 * Measures how much of a centred tone survives the vocal suppressor while a callback reports the
 * singer's level. The level is set before centreGain runs, which then processes enough blocks for
 * a fade to finish. Further checks cover the ramp length in blocks and refused parameters.
 */
#include "DSP/LumoDSP/VoiceEffects/VocalSuppressor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Support/Meters.h"

namespace qvapo::test {
namespace {

// Read by the callback that make installs, which captures nothing; a test sets it between
// measurements.
float singerLevelDb = 0;

VocalSuppressorState make(uint32_t rate) {
    VocalSuppressorState state;
    vocal_suppressor_init(state, {.sampleRate = rate, .blockFrames = kVocalSuppressorBlock},
                          [](float* levelDb) { *levelDb = singerLevelDb; });
    return state;
}

/// The gain for a centred 1.5 kHz tone once any fade is over.
double centreGain(VocalSuppressorState& state) {
    const Signal input = sine(1500, 48000, kVocalSuppressorBlock);
    Signal left, right;
    // 100 blocks outlast the 75 of the ramp at 48 kHz, so the last block, the one measured, has a
    // steady gain.
    for (int block = 0; block < 100; ++block) {
        left = right = input;
        vocal_suppressor_process(state,
                                 {.in = {left.data(), right.data()}, .out = {left.data(), right.data()}});
    }
    return rms(left) / rms(input);
}

TEST(VocalSuppressorCore, ALevelCallbackSwitchesItWithHysteresis) {
    VocalSuppressorState state = make(48000);
    vocal_suppressor_set_param(state, VOCAL_ENABLE, 1);
    // The order matters, as -39 keeps the suppression that -19 began, while -21 comes after the
    // release at -41 and does not start it again.
    for (const auto& [levelDb, gain] : {std::pair{-30, 1}, {-19, 0}, {-39, 0}, {-41, 1}, {-21, 1}}) {
        singerLevelDb = levelDb;
        EXPECT_NEAR(centreGain(state), gain, 0.01) << levelDb << " dB";
    }

    // Thresholds that leave no hysteresis mean "always".
    singerLevelDb = -100;
    vocal_suppressor_set_param(state, VOCAL_HOLD_THRESHOLD_DB, -20);
    EXPECT_NEAR(centreGain(state), 0, 0.01);
}

TEST(VocalSuppressorCore, RampsTakeWholeBlocksAndBadValuesAreRefused) {
    // The same time at a lower rate needs fewer blocks: 75 * 44100 / 48000 = 68.9, which makes 69.
    EXPECT_EQ(make(44100).rampBlocks, 69u);
    VocalSuppressorState state = make(48000);
    EXPECT_EQ(state.rampBlocks, 75u);

    EXPECT_EQ(vocal_suppressor_set_param(state, VOCAL_PARAM_COUNT, 0), CORE_BAD_INDEX);
    EXPECT_EQ(vocal_suppressor_set_param(state, VOCAL_HIGH_EDGE_HZ, 2999), CORE_OUT_OF_RANGE);
    EXPECT_EQ(vocal_suppressor_set_param(state, VOCAL_MID_GAIN_DB, NAN), CORE_OUT_OF_RANGE);
    EXPECT_EQ(vocal_suppressor_set_param(state, VOCAL_RAMP_SECONDS, 0), CORE_OK);
    EXPECT_EQ(centreGain(state), 1);
    // A ramp of 0 seconds still counts as one block.
    EXPECT_EQ(state.rampBlocks, 1u);
}

}  // namespace
}  // namespace qvapo::test
