/*
 * Feeds the vocal suppressor tones that are equal in both channels, tones in one channel, and
 * noise, and checks what is left of the centre and the side signal. The centre's gain is measured
 * on a running chain, so one test can change settings between measurements. The rest covers the
 * fade at each switch-on, the channels that must stay bit for bit the same, and band edges at or
 * above half the sample rate.
 */
#include <gtest/gtest.h>

#include "DSP/LumoDSP/VoiceEffects/VocalSuppressor.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

constexpr Key<float> keyOf(vocal_suppressor_param index) { return PKEY_QV_VocalSuppressor.at<float>(index); }

Chain suppressor(Format format, Settings settings = {}) {
    settings.push_back({kVocalSuppressorEnableKey, true});
    return Chain({EFXNODE_ORIM_VOCAL_SUPPRESSOR}, format, settings);
}

double centreGainDb(Chain& chain, double hz) {
    const uint32_t rate = chain.formats().input.sampleRate;
    const Signal input = sine(hz, rate, rate);
    // Identical channels make a pure centre signal. Only the last half second is measured, after
    // the fade-in of the effect has ended.
    return toneDb(tail(chain.process({input, input})[0], rate / 2), hz, rate);
}

TEST(VocalSuppressor, KeepsOnlyTheBassAndTrebleOfTheCentre) {
    Chain chain = suppressor(stereo(48000));
    for (const auto& [hz, db] : {std::pair{40, 0.0}, {100, -3.0}, {8000, -3.0}, {14000, 0.0}})
        EXPECT_NEAR(centreGainDb(chain, hz), db, 0.2) << hz << " Hz";
    EXPECT_LT(centreGainDb(chain, 1000), -65);
    EXPECT_TRUE(chain.listsEffect(kEffectNoiseSuppression));

    chain.set({{keyOf(VOCAL_LOW_EDGE_HZ), 300.0f},
               {keyOf(VOCAL_HIGH_EDGE_HZ), 5000.0f},
               {keyOf(VOCAL_MID_GAIN_DB), -12.0f}});
    // With the middle at -12 dB instead of silenced, the level at both edges is expected 3 dB
    // above it.
    for (const double hz : {300, 5000})
        EXPECT_NEAR(centreGainDb(chain, hz), -9.0, 0.2) << hz << " Hz";
}

TEST(VocalSuppressor, LeavesTheSideSignalInOppositePhase) {
    for (const float sideDb : {-6.0f, -20.0f}) {
        const Audio output = suppressor(stereo(48000), {{keyOf(VOCAL_SIDE_GAIN_DB), sideDb}})
                                 .process({sine(1000, 48000, 19200), Signal(19200)});
        // With the left channel alone playing, left minus right is the full tone, so each output
        // has exactly the side gain. At 1 kHz the centre is suppressed and hardly adds to it.
        const Signal left = tail(output[0], 9600), right = tail(output[1], 9600);
        EXPECT_NEAR(toneDb(left, 1000, 48000), sideDb, 0.1);
        EXPECT_NEAR(toneDb(right, 1000, 48000), sideDb, 0.1);
        EXPECT_LT(correlation(left, right), -0.999);
    }
}

TEST(VocalSuppressor, FadesTheCentreOutLinearlyOverTheRampTime) {
    // The first time, and each time that it comes on again.
    const Signal input = sine(1000, 48000, 9600);
    Chain chain = suppressor(stereo(48000));
    for (const size_t start : {0u, chain.callFrames()}) {
        const Signal output = chain.process({input, input})[0];
        for (const size_t at : {480, 1200, 2400, 3600, 4560, 4848}) {
            // The window of 96 samples around `at` holds two whole periods. The ramp lasts 4800
            // samples, 0.1 s: at 1200 the gain is 0.75, and at 4848 it is held at 0.
            EXPECT_NEAR(std::abs(tone(slice(output, start + at - 48, 96), 1000, 48000)),
                        std::max(0.0, 1 - at / 4800.0), 0.01)
                << at << " frames after a switch-on at " << start;
        }
        // A switch takes effect with the second call after it.
        chain.set(kVocalSuppressorEnableKey, false);
        // The chain must run while switched off, so that switching on again starts a new ramp.
        // That ramp begins one call into the next input, which is the second value of `start`.
        chain.settle(0.02);
        chain.set(kVocalSuppressorEnableKey, true);
    }
}

TEST(VocalSuppressor, TouchesOnlyAFrontPairAndOnlyWhileOn) {
    const Audio input = noiseAudio(6, 4800);
    const Audio output = suppressor(layout(kMask5Point1, 48000)).processAligned(input);
    // Channels 0 and 1 must change and the others must be identical, so both directions are
    // checked at once.
    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ(output[c] == input[c], c >= 2) << c;
    EXPECT_EQ(suppressor(mono(48000)).processAligned({input[0]})[0], input[0]);

    Chain chain = suppressor(stereo(48000));
    // Letting the effect run first makes sure that the exact comparison below starts from a chain
    // whose filters have already been in use.
    chain.settle();
    chain.set(kVocalSuppressorEnableKey, false);
    chain.settle(0.02);
    EXPECT_EQ(chain.processAligned({input[0], input[1]}), Audio({input[0], input[1]}));
}

TEST(VocalSuppressor, AHighEdgeBeyondTheStreamLeavesNoTreble) {
    // Half the rate is 5512.5, 8000 and 16000 Hz here, so the edge lies at or above it each time.
    // The test tone at 0.45 of the rate then belongs to the suppressed band.
    for (const auto& [rate, edgeHz] : {std::pair{11025u, 8000.0f}, {16000, 8000}, {32000, 20000}}) {
        Chain chain = suppressor(stereo(rate), {{keyOf(VOCAL_HIGH_EDGE_HZ), edgeHz}});
        EXPECT_LT(centreGainDb(chain, 0.45 * rate), -100) << rate;
        EXPECT_NEAR(centreGainDb(chain, 40), 0, 0.2) << rate;
    }
}

}  // namespace
}  // namespace qvapo::test
