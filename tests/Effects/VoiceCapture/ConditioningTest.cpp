/*
 * Tests the time-domain clean-up of microphone signals: removal of a constant offset, and the
 * conditioner with its high-pass and low-pass filters, gains and calibration. Test tones go
 * through a chain and their level is compared with a figure worked out from the filter formula or
 * the gain setting. A first test puts these and other microphone modules in one chain without
 * settings and expects the input back.
 */
#include <cmath>
#include <numbers>
#include <numeric>

#include "Effects/VoiceCapture/Microphone.h"

namespace qvapo::test {
namespace {

// The start value 0.0 makes the sum run in double; an integer 0 would cut every step down to a
// whole number.
double mean(Samples x) { return std::accumulate(x.begin(), x.end(), 0.0) / x.size(); }

Signal onOffset(const Signal& x) { return mixed(x, Signal(x.size(), 0.25f)); }

TEST(MicrophoneModules, AreOffByDefaultAndThenPassTheInputExactly) {
    Chain chain(
        {EFXMOD_DC_OFFSET_REMOVAL, EFXNODE_ORIM_MIC_SIGNAL_CONDITION, EFXMOD_STFT,
         EFXNODE_ORIM_NOISEREDUCTION, EFXNODE_VAD_AUTO_MUTE, EFXNODE_VAD_AUTO_MUTE_STATUS, EFXMOD_ISTFT,
         EFXNODE_ORIM_TDNOISEREDUCTION, EFXNODE_ORIM_TDNOISEREDUCTION_MS, EFXNODE_ORIM_KEYCLICK_NS},
        stereo(kVoiceRate));
    const Audio input = noiseAudio(2, framesIn(2), 0.01);
    // Exact equality, although a transform and its inverse are in the chain: with the modules off,
    // not even their rounding may show.
    EXPECT_EQ(chain.processAligned(input), input);
    EXPECT_TRUE(chain.effects().empty());
}

TEST(DcOffsetRemoval, RemovesTheOffsetOfEachChannelOnce) {
    for (const Format format : {mono(48000), stereo(48000)}) {
        Chain chain({EFXMOD_DC_OFFSET_REMOVAL}, format, {{PKEY_QV_DCOffsetRemoval_1, true}});
        for (const Signal& output :
             chain.process(Audio(format.channels, onOffset(sine(1000, 48000, 96000, 0.2))))) {
            EXPECT_NEAR(toneDb(tail(output, 24000), 1000, 48000), toDb(0.2), 0.05);
            // Only the last half second counts, when the filter has settled. The offset of 0.25
            // must be down to 0.005 while the 1 kHz tone keeps its level.
            EXPECT_NEAR(mean(tail(output, 24000)), 0, 0.005);
        }
        // A Q of 2 gives 20 * log10(2) = 6.02 dB at the peak. A channel filtered twice would show
        // about 12 dB, so this also proves that stereo is handled once per channel.
        const Audio slow = chain.process(Audio(format.channels, sine(5, 48000, 144000, 0.2)));
        EXPECT_NEAR(toneDb(tail(slow[0], 96000), 5, 48000) - toDb(0.2), 6.0, 0.3) << "the peak of its Q of 2";
    }
}

TEST(DcOffsetRemoval, SwitchesOnWithoutAStep) {
    Chain chain({EFXMOD_DC_OFFSET_REMOVAL}, mono(48000));
    const Signal offset(48000, 0.25f);
    EXPECT_EQ(chain.process({offset})[0], offset);
    chain.set(PKEY_QV_DCOffsetRemoval_1, true);
    const Signal output = chain.process({offset})[0];
    // Compares each sample with the next. Dropping the offset in one go would make a difference of
    // 0.25, where 0.001 is the limit; the offset must still be nearly gone in the last 0.1 s.
    EXPECT_LT(maxDifference(slice(output, 0, 47999), tail(output, 47999)), 0.001);
    EXPECT_LT(peak(tail(output, 4800)), 0.02);
}

Chain conditioner(Format format, Settings settings = {}) {
    settings.push_back({kMicConditionEnableKey, true});
    return Chain({EFXNODE_ORIM_MIC_SIGNAL_CONDITION}, format, settings);
}

/// The gain of a fourth-order Butterworth low-pass at 48 kHz; of the high-pass with the two exchanged.
double lowPassDb(double hz, double cornerHz) {
    // The tangent accounts for the warping of the bilinear transform, so the formula fits the
    // digital filter and not just its analogue model. The power 8 is twice the order of 4; at the
    // corner it gives -10 * log10(2) = -3 dB.
    const auto warped = [](double f) { return std::tan(std::numbers::pi * f / 48000); };
    return -10 * std::log10(1 + std::pow(warped(hz) / warped(cornerHz), 8));
}

TEST(MicConditioning, FiltersAndScalesAsSet) {
    struct Case {
        Settings settings;
        // A case that names no right gain expects the same on both sides; rightDb must follow
        // leftDb, from which it is initialized.
        double hz, leftDb, rightDb = leftDb;
    };
    // The default high-pass has its corner at 65 Hz: at 30 Hz, (65 / 30)^8 is about 486, or -26.9
    // dB. A corner of 400 Hz leaves 300 Hz at about -10.4 dB. A low-pass of 7500 and a left gain
    // of 6 have no effect, unlike 7000 and -5, and a first high-pass of 0 lets 30 Hz through.
    const Case cases[] = {
        {{}, 65, -3.0},
        {{}, 30, -26.9},
        {{}, 15000, 0},
        {{{kMicConditionHighPass1Key, 0.0f}}, 30, 0},
        {{{kMicConditionHighPass2Key, 400.0f}}, 300, lowPassDb(400, 300)},
        {{{kMicConditionLowPassKey, 7000.0f}}, 9000, lowPassDb(9000, 7000)},
        {{{kMicConditionLowPassKey, 7500.0f}}, 9000, 0},
        {{{kMicConditionLeftGainKey, -5.0f}, {kMicConditionRightGainKey, 3.0f}}, 1000, -5, 3},
        {{{kMicConditionLeftGainKey, 6.0f}}, 1000, 0},
    };
    for (const auto& [settings, hz, leftDb, rightDb] : cases) {
        EXPECT_NEAR(conditioner(mono(48000), settings).gainDbAt(hz), leftDb, 0.2) << hz;
        EXPECT_NEAR(conditioner(stereo(48000), settings).gainDbAt(hz, 1, 1), rightDb, 0.2) << hz;
    }
}

TEST(MicConditioning, ALowPassAboveHalfTheRatePassesEverything) {
    // Half the rate is 4000 Hz, so a corner of 5000 cannot be built, and 3000 Hz must pass
    // unchanged.
    EXPECT_NEAR(conditioner(mono(8000), {{kMicConditionLowPassKey, 5000.0f}}).gainDbAt(3000), 0, 0.01);
}

TEST(MicConditioning, CalibrationMatchesTheRightMicrophoneUnlessOneIsDead) {
    constexpr float kLeftDb = 2, kRightDb = -1;
    const Signal sound = gaussianNoise(9600, 0.05);
    // Calibration replaces the right gain by the left gain plus the difference in level. A right
    // microphone 6 dB down gets 2 + 6 = 8 dB, one twice as loud as the left gets 2 - 6.02 = -4.02
    // dB. If either is silent, or 80 dB down as with 1e-4, the right keeps its own -1 dB.
    const std::tuple<double, double, double> cases[] = {{1, fromDb(-6), kLeftDb + 6},
                                                        {0.5, 1, kLeftDb - 6.02},
                                                        {1, 0, kRightDb},
                                                        {0, 1, kRightDb},
                                                        {1, 1e-4, kRightDb}};
    for (const auto& [left, right, expectedDb] : cases) {
        Chain chain = conditioner(stereo(48000), {{kMicConditionCalibrateKey, 1.0f},
                                                  {kMicConditionLeftGainKey, kLeftDb},
                                                  {kMicConditionRightGainKey, kRightDb}});
        // The calibration hears this noise first; the gains are measured afterwards with tones of
        // their own. The left gain stays at its setting in every case.
        chain.process({scaled(sound, left), scaled(sound, right)});
        EXPECT_NEAR(chain.gainDbAt(1000, 1, 1), expectedDb, 0.1) << left << ' ' << right;
        EXPECT_NEAR(chain.gainDbAt(1000, 0, 0), kLeftDb, 0.01);
    }
}

TEST(MicConditioning, CalibrationWaitsForSound) {
    Chain chain = conditioner(stereo(48000), {{kMicConditionCalibrateKey, 1.0f}});
    // Time passes before any sound arrives, and the calibration must not be used up by it.
    // Afterwards the right channel, at half level, has to match the left within the first 4800
    // frames.
    chain.settle();
    const Signal sound = gaussianNoise(9600, 0.05);
    const Audio output = chain.process({sound, scaled(sound, 0.5)});
    EXPECT_NEAR(rmsDb(tail(output[1], 4800)), rmsDb(tail(output[0], 4800)), 0.1);
}

}  // namespace
}  // namespace qvapo::test
