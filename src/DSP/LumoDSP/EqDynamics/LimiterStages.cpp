/*
 * Measures one peak for each short segment of a block, shapes the resulting gain points and ramps
 * the audio along them. The look-ahead, release and smoothing stages rewrite one span in place and
 * pick up where the last block ended through limiter_gain_state. Each of them therefore has to see
 * the segments in order and only once.
 */
#include "DSP/LumoDSP/EqDynamics/LimiterStages.h"

#include <algorithm>
#include <limits>

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

constexpr float kReleaseMs = 250.0f;
constexpr float kDeepReductionDb = 4.5f;       // beyond this the release speeds up ...
constexpr float kReleaseBoostPerDb = 0.5f;     // ... by this much of itself
constexpr float kReleaseOvershootDb = 0.001f;  // aiming past unity makes the release arrive there

// The weights sum to 1 and none is negative, so a steady gain passes unchanged and the result
// stays within the points it covers.
constexpr std::array<float, kLimiterSmootherTaps> kSmoother = {0.05f, 0.10f, 0.15f, 0.20f,
                                                               0.20f, 0.15f, 0.10f, 0.05f};

constexpr uint32_t kLanes = 4;

/// A block's points behind the last ones of the block before.
template <size_t HistoryLength>
using PointsWithHistory = std::array<float, HistoryLength + kLimiterMaxPoints>;

/// Lays the history and the points end to end and keeps the end of that as the next history.
template <size_t N>
void joinWithHistory(PointsWithHistory<N>& joined, std::array<float, N>& history,
                     std::span<const float> points) {
    std::ranges::copy(points, std::ranges::copy(history, joined.begin()).out);
    // Reading back from joined makes short blocks work: four points behind a history of nine leave
    // five old values and the four new ones.
    std::copy_n(joined.begin() + points.size(), N, history.begin());
}

float largestLane(Float4 x) {
    x = _mm_max_ps(x, _mm_movehl_ps(x, x));
    return _mm_cvtss_f32(_mm_max_ss(x, _mm_shuffle_ps(x, x, 1)));
}

}  // namespace

void limiter_gain_init(limiter_gain_state& state, float sampleRate, uint32_t segmentFrames) {
    state.segmentFrames = segmentFrames;
    // One point per segment: 48000 Hz with segments of 8 makes 6000 points a second.
    state.releaseCoef = dsp_rise_time_to_coef(kReleaseMs, sampleRate / static_cast<float>(segmentFrames));
    state.lastGainDb = 0.0f;
    state.lastGain = 1.0f;
}

void limiter_segment_peaks(std::span<float> peaks, std::span<float* const> channels, uint32_t segmentFrames) {
    const Float4 signBit = _mm_set1_ps(-0.0f);
    for (size_t segment = 0; segment < peaks.size(); ++segment) {
        Float4 peak = _mm_setzero_ps();
        for (const float* channel : channels) {
            if (!channel)
                continue;
            const float* samples = channel + segment * segmentFrames;
            // In this operand order a NaN sample loses.
            for (uint32_t i = 0; i < segmentFrames; i += kLanes)
                peak = _mm_max_ps(_mm_andnot_ps(signBit, load4(samples + i)), peak);
        }
        // No release would ever come back from an infinite reduction.
        peaks[segment] = std::min(largestLane(peak), std::numeric_limits<float>::max());
    }
}

bool limiter_look_ahead(limiter_gain_state& state, std::span<float> peaks) {
    PointsWithHistory<kLimiterWindow> joined;
    joinWithHistory(joined, state.peakHistory, peaks);

    int overloads = 0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        // The window is joined[i] to joined[i + 8], the nine peaks before segment i's own, which
        // sits at joined[i + 9]. A peak in segment s thus shapes points s + 1 to s + 9, and its
        // audio, nine segments late, leaves during s + 9. The ramp there runs from point s + 8 to
        // s + 9, whose eight-tap averages reach back no further than s + 1.
        float largest = joined[i];
        for (size_t k = 1; k < kLimiterWindow; ++k)
            largest = std::max(largest, joined[i + k]);
        peaks[i] = largest;
        overloads += largest > 1.0f;
    }
    return overloads > 0;
}

void limiter_release(limiter_gain_state& state, std::span<float> gainsDb) {
    float previous = state.lastGainDb;
    for (float& gainDb : gainsDb) {
        const float rise = gainDb - previous;
        if (rise > 0.0f) {
            // A rise of 6.5 dB is 2 dB past the limit and doubles the coefficient.
            float coef = state.releaseCoef;
            if (rise > kDeepReductionDb)
                coef *= 1.0f + kReleaseBoostPerDb * (rise - kDeepReductionDb);
            // A plain exponential would only creep towards 0 dB. With the overshoot and the cap it
            // lands on exactly 0, which limiter_peaks_to_gains turns into exactly 1.
            gainDb = std::min(previous + coef * (rise + kReleaseOvershootDb), 0.0f);
        }
        previous = gainDb;
    }
    state.lastGainDb = previous;
}

void limiter_smooth(limiter_gain_state& state, std::span<float> gainsDb) {
    constexpr size_t kPastPoints = kLimiterSmootherTaps - 1;
    PointsWithHistory<kPastPoints> joined;
    joinWithHistory(joined, state.firHistory, gainsDb);

    for (size_t i = 0; i < gainsDb.size(); ++i) {
        float sum = 0.0f;
        for (size_t k = 0; k < kSmoother.size(); ++k)
            sum += kSmoother[k] * joined[kPastPoints + i - k];
        gainsDb[i] = sum;
    }
}

void limiter_apply_gain(float* samples, float previousGain, std::span<const float> gains,
                        uint32_t segmentFrames) {
    const Float4 perFrame = _mm_set1_ps(1.0f / static_cast<float>(segmentFrames));
    const Float4 firstWeights = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f) * perFrame;
    const Float4 weightStep = static_cast<float>(kLanes) * perFrame;

    for (const float gain : gains) {
        Float4 weights = firstWeights;
        for (uint32_t i = 0; i < segmentFrames; i += kLanes, samples += kLanes) {
            // The last frame stops one step short of the new gain: from 1.0 to 0.6 over 8 frames
            // gives 1.0, 0.95 and so on to 0.65, and the next segment opens at 0.6.
            const Float4 ramp = weights * gain + (1.0f - weights) * previousGain;
            store4(samples, load4(samples) * ramp);
            weights += weightStep;
        }
        previousGain = gain;
    }
}

}  // namespace qvapo
