/*
 * Attenuates steady noise in a spectrum frame, band by band. Each frame first moves the ring of
 * sub-windows on, then measures the band amplitudes, then updates the floors as minima over that
 * ring, and last, if the gates are open, scales the bins by gains derived from amplitude over
 * floor. The order matters, since the minima are written into the current sub-window and the gains
 * need this frame's floors and peak ratio. With the gates shut the tracking goes on while the
 * gains keep their last values.
 */
#include "DSP/LumoDSP/VoiceCapture/NoiseReduction.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "DSP/LumoDSP/VoiceCapture/VoiceFraming.h"
#include "DSP/Primitives/Kernels.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

constexpr std::array<param_range, NR_PARAM_COUNT> kRanges{
    {{0, 1}, {0, 2}, {0, 1}, {0, 1}, {0, 1}, {0, 4294967296.0f}, {0, 1}}};

constexpr float kSilence = 0.008f;  // a band below this is neither tracked nor attenuated
constexpr float kNoMinimum = 1e10f;
constexpr float kSubWindowSeconds = 0.125f;
constexpr int kSettlingFrames = 3;  // after silence, the first frames of a sound are only partly filled
constexpr float kGainFloor = 0.00031623f;  // -70 dB
constexpr float kTimeGateMs = 6000;

// The ranges of the gain rule.
constexpr float kLowBandsHz = 2000;
constexpr float kMiddleBandsHz = 4000;

std::span<NoiseBand> usedBands(NoiseReductionState& state) { return {state.bands.data(), state.bandCount}; }

/// Rounds the table's frequencies to bins and drops the bands that come out empty.
void layOutBands(NoiseReductionState& state, uint32_t sampleRate, uint32_t fftSize) {
    const auto addEdge = [&](uint32_t bin) {
        // Only a bin above the last edge closes a band. At 48 kHz and 1024 samples, 70 Hz rounds
        // to bin 1 and is dropped, 130 Hz to bin 3, so the first band is bins 1 and 2.
        if (bin > state.edges[state.bandCount])
            state.edges[++state.bandCount] = bin;
    };
    state.bandCount = 0;
    // Bin 0 is left out, as it packs DC and the Nyquist value; these get their gains separately.
    state.edges[0] = 1;
    for (const float hz : NR_BAND_FREQUENCIES)
        addEdge(nearestBin(hz, sampleRate, fftSize));
    addEdge(fftSize / 2);
}

void restartLookBack(NoiseReductionState& state) {
    state.restartPending = true;
    state.validSubWindows = 1;
    // The third frame from here starts a new sub-window, which then counts alone. With 11 frames
    // each, the count is set to 8, goes to 9 and 10, and wraps. While silence lasts, each frame
    // calls this again and puts that off.
    state.framesInSubWindow = state.subWindowFrames - kSettlingFrames;
}

void advanceSubWindow(NoiseReductionState& state) {
    if (++state.framesInSubWindow < state.subWindowFrames)
        return;
    state.framesInSubWindow = 0;
    state.subWindow = (state.subWindow + 1) % kNoiseSubWindows;
    // The new sub-window has to be emptied first: it still holds the minimum from a full turn of
    // the ring ago.
    for (NoiseBand& band : usedBands(state))
        band.minima[state.subWindow] = kNoMinimum;
    state.validSubWindows =
        state.restartPending ? 1 : std::min<uint32_t>(state.validSubWindows + 1, kNoiseSubWindows);
    state.restartPending = false;
}

void measureBands(NoiseReductionState& state, const float* re, const float* im) {
    for (uint32_t i = 0; i < state.bandCount; ++i) {
        const uint32_t first = state.edges[i];
        const uint32_t width = state.edges[i + 1] - first;
        float power = vec_sum_of_squares(re + first, im + first, width) / static_cast<float>(width);
        if (i == 0)
            power = std::max(power, re[0] * re[0]);  // DC shares the first band's gain
        state.bands[i].amplitude = std::sqrt(power);
    }
}

void trackNoiseFloors(NoiseReductionState& state) {
    state.peakRatio = 0;
    for (NoiseBand& band : usedBands(state)) {
        band.floor = kSilence;
        if (band.amplitude > kSilence) {
            band.smoothed += (band.amplitude - band.smoothed) * state.amplitudeCoef;
            band.minima[state.subWindow] = std::min(band.minima[state.subWindow], band.smoothed);
            // The floor includes the current smoothed value, so the ratio below is at least 1 and
            // `peakRatio` stays 0 only if every band is silent.
            band.floor = noise_reduction_ring_min(band.minima.data(), kNoiseSubWindows, state.validSubWindows,
                                                  state.subWindow);
            state.peakRatio = std::max(state.peakRatio, band.smoothed / band.floor);
        }
    }
    if (state.peakRatio == 0)
        restartLookBack(state);
}

bool timeGateOpen(const NoiseReductionState& state) {
    const float stamp = state.live[NR_TIME_STAMP];
    // The distance counts both ways, so a stamp up to 6 s ahead of the clock opens the gate too.
    return stamp != 0 && state.clock &&
           std::abs(std::trunc(static_cast<float>(state.clock()) - stamp)) <= kTimeGateMs;
}

bool gatesOpen(const NoiseReductionState& state) {
    return state.live[NR_ENABLE] >= 1 && state.live[NR_SPEECH_GATE] == 0 &&
           (state.live[NR_TIME_GATE] == 0 || timeGateOpen(state));
}

/// Subtracts less from weak low bands, which carry the voice, and more from the hiss above them.
float subtractionWeight(float hz, float ratio) {
    if (hz > kMiddleBandsHz)
        return 1.2f;
    if (hz > kLowBandsHz)
        return 1.0f;
    // The weight climbs from 0.5495 at a ratio of 1.5 to 1 at 2.5; a ratio of 2 gives 0.5495 + 0.5
    // x 0.4505, about 0.775.
    const float weight = ratio >= 2.5f ? 1.0f : ratio <= 1.5f ? 0.5495f : 0.5495f + (ratio - 1.5f) * 0.4505f;
    return hz > 1000 ? weight * 1.3491f : weight;
}

/// Learns by how much a band tends to exceed what is subtracted. Only bands that are much noisier
/// than the rest have it added.
float adaptiveExcess(NoiseBand& band, float shortfall, float meanFloor) {
    // Learning goes on even when the excess is not applied. A shortfall of 1.5 is clamped to 0.8
    // and moves an excess of 0 to 0.004.
    band.excess += (std::clamp(shortfall, -0.4f, 0.8f) - band.excess) * 0.005f;
    return meanFloor > 0.01f && band.floor / meanFloor > 2.0f ? band.excess : 0.0f;
}

/// The part of the way that a gain may rise in one frame. Noise that flickers above its floor opens a
/// band only slowly, which keeps musical noise away; a clear onset opens it at once.
float riseCoefficient(const NoiseReductionState& state, float hz, float target, float rise) {
    constexpr float kSpeechPeakRatio = 6;
    const auto byRange = [hz](float low, float middle) {
        return hz <= kLowBandsHz ? low : hz <= kMiddleBandsHz ? middle : 1.0f;
    };
    // Comes first, so that without speech even a high target is approached at the slow rate.
    if (state.peakRatio < kSpeechPeakRatio)
        return state.slowCoef;
    if (target > 0.5f)
        return state.fastCoef;
    if (rise > 0.6f)
        return 1.0f;
    return rise > 0.2f ? state.middleCoef * byRange(6, 2) : state.slowCoef * byRange(10, 5);
}

float meanNoiseFloor(NoiseReductionState& state) {
    float sum = 0;
    for (const NoiseBand& band : usedBands(state))
        sum += band.floor;
    return sum / static_cast<float>(state.bandCount);
}

/// The gain stage: spectral subtraction, band by band.
void noise_reduction_run(NoiseReductionState& state, float* re, float* im) {
    const bool automatic = state.live[NR_AUTOMATIC] != 0;
    // The default strength of 0.5 gives 13 x 0.5 - 3 = 3.5 dB too, a factor of about 1.5.
    const float overSubtraction = dsp_db_to_linear(automatic ? 3.5f : 13 * state.live[NR_STRENGTH] - 3);
    const float meanFloor = automatic ? meanNoiseFloor(state) : 0;

    for (uint32_t i = 0; i < state.bandCount; ++i) {
        NoiseBand& band = state.bands[i];
        // A skipped band passes unchanged and keeps its gain for the next frame in which it
        // sounds.
        if (!(band.amplitude >= kSilence && band.floor >= kSilence))
            continue;
        const float hz = NR_BAND_FREQUENCIES[i];
        const float ratio = band.amplitude / band.floor;
        float subtracted = subtractionWeight(hz, ratio) * overSubtraction;
        if (automatic)
            subtracted += adaptiveExcess(band, ratio - subtracted, meanFloor);

        // With 1.5 subtracted, a ratio of 3 gives 0.5, while a ratio of 1.5 or less would give 0
        // or below and is held at the floor.
        const float target = std::max(static_cast<float>(1.0 - subtracted / ratio), kGainFloor);
        const float rise = target - band.gain;
        band.gain = rise > 0 ? band.gain + riseCoefficient(state, hz, target, rise) * rise : target;

        const uint32_t first = state.edges[i];
        vec_scale_copy_pair(re + first, im + first, re + first, im + first, band.gain,
                            state.edges[i + 1] - first);
    }
    re[0] *= usedBands(state).front().gain;
    im[0] *= usedBands(state).back().gain;  // the Nyquist value
}

}  // namespace

void noise_reduction_init(NoiseReductionState& state, const core_config& config, uint32_t fftSize,
                          TickClock clock) {
    state.clock = clock;
    layOutBands(state, config.sampleRate, fftSize);
    for (NoiseBand& band : state.bands) {
        band = {.smoothed = 0.01f, .gain = 1};
        band.minima.fill(kNoMinimum);
    }

    const float frameRate = 2 * static_cast<float>(config.sampleRate) / static_cast<float>(fftSize);
    state.subWindowFrames = static_cast<int>(frameRate * kSubWindowSeconds);
    // Has to follow the line that sets `subWindowFrames`, from which it derives its frame count.
    restartLookBack(state);
    state.amplitudeCoef = dsp_rise_time_to_coef(64, frameRate);
    state.slowCoef = dsp_rise_time_to_coef(7000, frameRate);
    state.middleCoef = dsp_rise_time_to_coef(1350, frameRate);
    state.fastCoef = dsp_rise_time_to_coef(32, frameRate);

    state.pending[NR_STRENGTH] = kNoiseDefaultStrength;
    state.pending[NR_SPARE_FLAG] = 1;
    noise_reduction_apply_params(state);
}

core_status noise_reduction_set_param(NoiseReductionState& state, uint32_t index, float value) {
    return store_param(state.pending, index, value, kRanges);
}

void noise_reduction_apply_params(NoiseReductionState& state) { state.live = state.pending; }

void noise_reduction_process(NoiseReductionState& state, float* re, float* im) {
    noise_reduction_apply_params(state);
    advanceSubWindow(state);
    measureBands(state, re, im);
    trackNoiseFloors(state);
    if (gatesOpen(state))
        noise_reduction_run(state, re, im);
}

float noise_reduction_ring_min(const float* ring, uint32_t length, uint32_t count, uint32_t start) {
    float least = kNoMinimum;
    // Wraps from 0 to the end of the ring: with length 8, start 1 and count 3 it reads entries 1,
    // 0 and 7. `start` must be below `length`.
    for (uint32_t at = start; count > 0; --count, at = (at ? at : length) - 1)
        least = std::min(least, ring[at]);
    return least;
}

}  // namespace qvapo
