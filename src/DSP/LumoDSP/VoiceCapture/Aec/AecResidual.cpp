/*
 * Judges from running levels whether a microphone hears mainly echo, and turns the error down if
 * so. For each hop, aec_level_track() has to come first, because the ducker compares its levels
 * and the gate starts from its verdict. The ducker then measures the error, which the gate needs
 * to see how much was cancelled. The gate gain is only computed here; applying it is left to the
 * caller.
 */
#include "DSP/LumoDSP/VoiceCapture/Aec/AecResidual.h"

#include <algorithm>
#include <cmath>

namespace qvapo {
namespace {

constexpr float kLoudEchoLevel = 0.01f;
// A quieter estimate counts as echo while it lies between these multiples of the microphone's level.
constexpr float kLowestEchoShare = 0.878f;
constexpr float kHighestEchoShare = 1.2f;

constexpr float kDuckEchoShare = 0.99f;
constexpr float kDuckAbove = 0.02f;
constexpr float kDuckGain = 0.39810717f;  // -8 dB
// Added per sample: the target climbs from 0.398 back to 1 in about 308 samples.
constexpr float kDuckRelease = 1.0f / 512;
constexpr float kDuckSmoothing = 1.0f / 16;
constexpr float kLeastSpeechEnergy = 0.0005f;
constexpr float kNoSpeechGain = 0.25f;

constexpr float kGateErrorShare = 0.6f;  // so much cancelled means that it was mostly echo
constexpr float kGateGain = 0.1f;
constexpr float kGateRelease = 0.4f;
constexpr float kGateSmoothing = 0.6f;

// A step in level is followed with a time constant of about 200 samples.
float follow(float level, float sample) { return 0.995f * level + 0.005f * std::abs(sample); }

}  // namespace

void aec_level_track(AecResidual& residual, const float* microphone, const float* echo, size_t n) {
    float microphoneLevel = residual.microphoneLevel;
    float echoLevel = residual.echoLevel;
    for (size_t i = 0; i < n; ++i) {
        microphoneLevel = follow(microphoneLevel, microphone[i]);
        echoLevel = follow(echoLevel, echo[i]);
    }
    residual.microphoneLevel = microphoneLevel;
    residual.echoLevel = echoLevel;
    // At a microphone level of 0.005, an estimate between 0.00439 and 0.006 counts as echo; above
    // 0.01 it counts whatever the microphone's level.
    residual.echoActive = echoLevel > kLoudEchoLevel || (kLowestEchoShare * microphoneLevel < echoLevel &&
                                                         echoLevel < kHighestEchoShare * microphoneLevel);
}

bool aec_residual_duck(AecResidual& residual, float* error, float speechEnergy, size_t n) {
    const float scale = speechEnergy >= kLeastSpeechEnergy ? 1.0f : kNoSpeechGain;
    const bool onlyEcho = residual.echoLevel >= kDuckEchoShare * residual.microphoneLevel;
    AecResidual local = residual;  // out of reach of the stores to `error`, so it stays in registers
    bool ducked = false;
    for (size_t i = 0; i < n; ++i) {
        const bool duck = onlyEcho && std::abs(error[i]) > kDuckAbove;
        ducked |= duck;
        // Measured before the gains are applied, so that ducking does not look like cancellation
        // to the gate.
        local.errorLevel = follow(local.errorLevel, error[i]);
        local.duckTarget = duck ? kDuckGain : std::min(local.duckTarget + kDuckRelease, 1.0f);
        local.duckGain += (local.duckTarget - local.duckGain) * kDuckSmoothing;
        error[i] = error[i] * local.duckGain * scale;
    }
    residual = local;
    return ducked;
}

bool aec_suppress_gate_update(AecResidual& residual) {
    // This can only add to the verdict, which holds until the next aec_level_track() replaces it.
    if (residual.errorLevel < kGateErrorShare * residual.microphoneLevel)
        residual.echoActive = true;
    // Once the echo is gone, the target opens over three frames: 0.5, 0.9, then 1.
    residual.gateTarget =
        residual.echoActive ? kGateGain : std::min(residual.gateTarget + kGateRelease, 1.0f);
    residual.gateGain += (residual.gateTarget - residual.gateGain) * kGateSmoothing;
    return residual.echoActive;
}

}  // namespace qvapo
