/*
 * Plays spectra of a constant level to the voice activity core and watches when it mutes them.
 * Detector holds the state from one call of hear to the next, so successive calls form one
 * continuous signal whose level changes between them. The tests cover preset and fixed thresholds,
 * thresholds that follow the background, calibration on request, and parameters that are refused.
 */
#include "DSP/LumoDSP/VoiceCapture/VoiceActivity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Support/Signals.h"

namespace qvapo::test {
namespace {

using Parameters = std::vector<std::pair<vad_param, float>>;

/// A detector at 16 kHz, where a spectrum of equal bins has their level over the root of 2.
struct Detector {
    explicit Detector(const Parameters& parameters = {}) {
        vad_init(state, config, 1024);
        vad_set_param(state, VAD_ENABLE, 1);
        for (const auto& [index, value] : parameters)
            EXPECT_EQ(vad_set_param(state, index, value), CORE_OK);
    }

    /// Returns the level that comes out at the end.
    double hear(double level, double seconds) {
        Signal re, im(512);
        // A frame lasts 512 / 16000 = 0.032 s and a started frame counts in full, so 0.01 s is one
        // frame and 2.9 s are 91.
        for (double time = 0; time < seconds; time += 0.032) {
            re.assign(512, static_cast<float>(level * std::sqrt(2)));
            vad_process(state,
                        {.in = {re.data()}, .inAux = {im.data()}, .out = {re.data()}, .outAux = {im.data()}});
        }
        return re[100] / std::sqrt(2);
    }

    core_config config{.inLayout = 13, .sampleRate = 16000};
    VadState state;
};

TEST(VoiceActivityCore, MutesJustBelowTheThresholdOfItsMode) {
    const std::pair<Parameters, double> cases[] = {
        {{{VAD_THRESHOLD_MODE, kVadPreset}, {VAD_PRESET_VOICE, 1}, {VAD_PRESET_MICROPHONE, 1.9f}}, 0.25},
        {{{VAD_THRESHOLD_MODE, kVadPreset},
          {VAD_PRESET_VOICE, 0},
          {VAD_PRESET_ENVIRONMENT, 0},
          {VAD_PRESET_MICROPHONE, 3}},
         0.386},
        {{{VAD_THRESHOLD_MODE, kVadFixed}, {VAD_MUTE_ON_PRESET_LEVEL, 1.5f}}, 1.5},
    };
    for (const auto& [parameters, threshold] : cases) {
        Detector detector(parameters);
        EXPECT_NEAR(detector.hear(0.98 * threshold, 0.9), 0.98 * threshold, 1e-6) << "not before the delay";
        // Muting leaves the same small level whatever the threshold. For a threshold of 0.25, an
        // input of 0.245 first passes, then sinks to 0.0005, and a single frame at 0.255 comes
        // through whole.
        EXPECT_NEAR(detector.hear(0.98 * threshold, 8), 0.0005, 1e-6);
        EXPECT_NEAR(detector.hear(1.02 * threshold, 0.01), 1.02 * threshold, 1e-6) << "open in one frame";
    }
}

TEST(VoiceActivityCore, SettlesAboveASteadyBackground) {
    // Parameters, background level, and the margin of the threshold above it. With default
    // parameters the margin grows with the level, from 0.01 at 0.001 through 0.03 at 0.0505 to
    // 0.05 at 0.3; microphone preset 0 makes it 0.05 even at 0.001.
    const std::tuple<Parameters, double, double> cases[] = {
        {{{VAD_THRESHOLD_MODE, kVadAboveFloor}, {VAD_MUTE_ON_SENSE, 0.2f}}, 0.3, 0.2},
        {{{VAD_THRESHOLD_MODE, 3.5f}}, 0.3, 0.5},
        {{}, 0.3, 0.05},
        {{}, 0.0505, 0.03},
        {{}, 0.001, 0.01},
        {{{VAD_PRESET_MICROPHONE, 0}}, 0.001, 0.05},
    };
    for (const auto& [parameters, level, margin] : cases) {
        Detector detector(parameters);
        detector.hear(level, 40);
        EXPECT_TRUE(detector.state.muted) << level;
        EXPECT_NEAR(detector.state.threshold, level + margin, 1e-3) << level;
    }
}

TEST(VoiceActivityCore, CalibratesOnRequest) {
    for (const auto& [level, result, threshold] :
         {std::tuple{0.1, VadCalibration::Good, 0.15}, {0.46, VadCalibration::TooLoud, 0.0}}) {
        Detector detector({{VAD_THRESHOLD_MODE, kVadCalibrated}});
        detector.hear(level, 2);
        // In this mode the threshold stays 0 until a calibration succeeds, however long the core
        // has listened.
        EXPECT_EQ(detector.state.threshold, 0);
        vad_start_calibration(detector.state);
        detector.hear(level, 2.9);
        EXPECT_EQ(detector.state.calibration, VadCalibration::Running);
        // Brings the calibration from 91 frames, or 2.912 s, to 98 frames, or 3.136 s, and it must
        // end in between. A level of 0.1 then gives 0.15, while one that is too loud leaves the
        // threshold at 0.
        detector.hear(level, 0.2);
        EXPECT_EQ(detector.state.calibration, result);
        EXPECT_NEAR(detector.state.threshold, threshold, 1e-5);
    }
}

TEST(VoiceActivityCore, KeepsItsValueWhenRefusingOne) {
    Detector detector({{VAD_MUTE_ON_DELAY, 0.1f}});
    EXPECT_EQ(vad_set_param(detector.state, VAD_MUTE_ON_DELAY, 0.05f), CORE_OUT_OF_RANGE);
    EXPECT_EQ(vad_set_param(detector.state, 8, 0), CORE_BAD_INDEX);
    // Applying first gives a wrongly stored 0.05 the chance to take effect before the value is
    // read back.
    vad_apply_params(detector.state);
    float value = 0;
    EXPECT_EQ(vad_get_param(value, detector.state, VAD_MUTE_ON_DELAY), CORE_OK);
    EXPECT_EQ(value, 0.1f);
    EXPECT_EQ(vad_get_param(value, detector.state, 8), CORE_BAD_INDEX);
}

}  // namespace
}  // namespace qvapo::test
