#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "DSP/Primitives/Core.h"

namespace qvapo {

inline constexpr size_t kNoiseBands = 40;
inline constexpr size_t kNoiseSubWindows = 8;

/// In Hz: the candidates for band edges, and the frequency that the gain rule takes band i to have.
inline constexpr std::array<float, kNoiseBands> NR_BAND_FREQUENCIES{
    0,    70,   130,  225,  325,  450,  650,  850,   1050,  1250,  1450,  1650, 1850, 2050,
    2250, 2450, 2650, 2850, 3050, 3250, 3450, 3650,  3850,  4050,  4250,  4650, 5050, 5450,
    5850, 6250, 6650, 7050, 7450, 7850, 9000, 10000, 11000, 12000, 14000, 16000};

enum noise_reduction_param : uint32_t {
    NR_ENABLE,       ///< only 1 is on
    NR_STRENGTH,     ///< 0 to 2: over-subtraction by 13 x strength - 3 dB
    NR_SPARE_FLAG,   ///< stored, never read
    NR_AUTOMATIC,    ///< over-subtraction by 3.5 dB and an adaptive excess, in place of the strength
    NR_TIME_GATE,    ///< work only within 6 s of the time stamp
    NR_TIME_STAMP,   ///< in ms of the state's clock; 0 keeps the time gate shut
    NR_SPEECH_GATE,  ///< go on tracking the noise, but pass every frame unchanged
    NR_PARAM_COUNT
};

inline constexpr float kNoiseDefaultStrength = 0.5f;

/// A counter of milliseconds.
using TickClock = uint32_t (*)();

struct NoiseBand {
    float amplitude = 0;  ///< RMS over the band's bins in this frame
    float floor = 0;      ///< the noise in this frame
    float smoothed = 0;
    float gain = 0;
    float excess = 0;                              ///< the automatic mode's addition to the over-subtraction
    std::array<float, kNoiseSubWindows> minima{};  ///< of `smoothed`, one for each sub-window
};

/// Suppresses stationary noise in the short-time spectrum of one channel. A band's noise floor is the
/// minimum of its amplitude over the last second, so whatever is steady for that long, a tone too,
/// counts as noise. Gains fall at once and rise only as fast as the frame looks like speech.
///
/// One thread at a time. Allocates nothing.
struct NoiseReductionState {
    std::array<float, NR_PARAM_COUNT> live{};
    std::array<float, NR_PARAM_COUNT> pending{};
    TickClock clock = nullptr;

    // One-pole coefficients at the frame rate.
    float amplitudeCoef = 0;
    float slowCoef = 0;
    float middleCoef = 0;
    float fastCoef = 0;

    uint32_t bandCount = 0;
    std::array<uint32_t, kNoiseBands + 1> edges{};  ///< band i is bins edges[i] to edges[i + 1] - 1
    std::array<NoiseBand, kNoiseBands> bands{};
    float peakRatio = 0;  ///< the largest smoothed amplitude over its floor in the last frame

    int subWindowFrames = 0;
    int framesInSubWindow = 0;
    uint32_t subWindow = 0;
    uint32_t validSubWindows = 0;  ///< how far the floor looks back
    bool restartPending = false;   ///< the next sub-window is the first of a new look-back
};

/// Starts the estimates afresh for frames of `fftSize` samples at a hop of half that. Of `config` only
/// the sample rate matters. The strength returns to 0.5; the switches and the time stamp stay.
/// Without a `clock`, the time gate never opens.
void noise_reduction_init(NoiseReductionState& state, const core_config& config, uint32_t fftSize,
                          TickClock clock = nullptr);

/// Takes effect with the next frame.
core_status noise_reduction_set_param(NoiseReductionState& state, uint32_t index, float value);

/// Takes the pending parameters over now.
void noise_reduction_apply_params(NoiseReductionState& state);

/// Cleans one split half-spectrum in place.
void noise_reduction_process(NoiseReductionState& state, float* re, float* im);

/// The least of `count` entries of a ring, from `start` backwards; 1e10 for none.
float noise_reduction_ring_min(const float* ring, uint32_t length, uint32_t count, uint32_t start);

}  // namespace qvapo
