#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/VoiceCapture/Butterworth4.h"
#include "DSP/LumoDSP/VoiceCapture/LinearPrediction.h"
#include "DSP/Primitives/Core.h"

namespace qvapo {

inline constexpr size_t kKeyClickBlock = 256;
inline constexpr size_t kKeyClickLookAhead = 64;  ///< the delay, by which the ducking precedes a click
inline constexpr size_t kKeyClickDecimation = 8;
inline constexpr size_t kKeyClickPitchBlock = kKeyClickBlock / kKeyClickDecimation;
inline constexpr float kKeyClickDefaultGain = 1.02f;

using KeyClickPitchBlock = std::array<float, kKeyClickPitchBlock>;

enum keyclick_param : uint32_t {
    KEYCLICK_ENABLE,
    KEYCLICK_GAIN,  ///< linear, 0.5 to 4
    KEYCLICK_PARAM_COUNT
};

/// What changes with every sample.
struct KeyClickDucker {
    struct Band {
        float recoveryStep = 0;  ///< by which the target rises per sample
        float target = 1;
        float gain = 1;  ///< follows the target
        float gate = 1;  ///< follows the envelope, in quiet surroundings without a voice
    };

    float envelope = 0.005f;  ///< of the prediction error
    float envelopeFloor = 0.0005f;
    Band low, high;
};

/// Removes keyboard clicks from one channel. A click is a sudden rise of what linear prediction cannot
/// foresee; it ducks the band below 2700 Hz for some 65 ms and the band above, harder, for some 90 ms.
/// Nothing is ducked while the signal has a pitch.
///
/// One thread at a time. Allocates nothing.
struct KeyClickState {
    std::array<float, KEYCLICK_PARAM_COUNT> live{};
    std::array<float, KEYCLICK_PARAM_COUNT> pending{};

    float level = 0.01f;
    float smoothedLevel = 0.01f;

    Butterworth4 pitchLowPass;
    Whitener<4, kKeyClickPitchBlock> pitchWhitener;
    KeyClickPitchBlock previousPitchError{};

    Whitener<10, kKeyClickBlock> whitener;
    std::array<float, kKeyClickLookAhead> delayLine{};
    Butterworth4 crossover;
    KeyClickDucker ducker;
};

/// Starts afresh, switched off. Of `config` only the sample rate matters.
void keyclick_ns_init(KeyClickState& state, const core_config& config);

/// Silences the delay and the filters' histories; the levels and the ducking stay.
void keyclick_ns_clear_history(KeyClickState& state);

/// Takes effect with the next block.
core_status keyclick_ns_set_param(KeyClickState& state, uint32_t index, float value);

/// Takes the pending parameters over now.
void keyclick_ns_apply_params(KeyClickState& state);

/// One block of kKeyClickBlock samples, in place or not. Switched off, it copies without the delay.
void keyclick_ns_process(KeyClickState& state, float* out, const float* in);

/// The period, 4 to 28 samples, of two consecutive blocks of prediction error; 0 if they have none.
uint32_t keyclick_detect_period(const KeyClickPitchBlock& previous, const KeyClickPitchBlock& current);

}  // namespace qvapo
