#pragma once

#include <cstddef>

namespace qvapo {

/// The broadband suppression of one microphone while it hears little but echo: a ducker on the error's
/// peaks, and a gate on the output frames. Levels are running means of magnitudes.
struct AecResidual {
    float microphoneLevel = 0.1f;
    float echoLevel = 0.1f;
    float errorLevel = 0.05f;
    float duckTarget = 1.0f;
    float duckGain = 1.0f;
    float gateTarget = 1.0f;
    float gateGain = 1.0f;
    bool echoActive = false;
};

/// Follows one hop of the microphone and of the echo estimate, and judges whether there is echo.
void aec_level_track(AecResidual& residual, const float* microphone, const float* echo, size_t n);

/// Ducks the error in place while the estimate is as loud as the microphone; returns whether it did.
/// Apart from that, it takes 12 dB off a microphone without `speechEnergy`.
bool aec_residual_duck(AecResidual& residual, float* error, float speechEnergy, size_t n);

/// Moves `gateGain` on by one output frame. Returns whether the gate is closing.
bool aec_suppress_gate_update(AecResidual& residual);

}  // namespace qvapo
