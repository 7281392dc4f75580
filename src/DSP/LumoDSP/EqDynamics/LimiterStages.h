#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The stages of a look-ahead limiter. A block is cut into short segments and each segment gets one
// point, which the stages turn in place from a peak into a gain:
//
//   segment peaks -> look-ahead maximum -> dB -> release -> smoothing -> linear gain -> audio
//
// The audio is delayed by the look-ahead window. The smoother is one point shorter than that window,
// so every point that shapes the gain of a peak has already seen the peak: nothing overshoots.

namespace qvapo {

inline constexpr uint32_t kLimiterWindow = 9;  ///< segments of look-ahead
inline constexpr uint32_t kLimiterSmootherTaps = 8;
inline constexpr uint32_t kLimiterMaxPoints = 128;  ///< segments in one block

/// What the gain computation carries from one block to the next.
struct limiter_gain_state {
    uint32_t segmentFrames = 0;  ///< a multiple of 4
    float releaseCoef = 0.0f;
    float lastGainDb = 0.0f;  ///< the last point before smoothing
    float lastGain = 1.0f;    ///< the last point applied
    std::array<float, kLimiterWindow> peakHistory{};
    std::array<float, kLimiterSmootherTaps - 1> firHistory{};

    bool reducing() const { return lastGain < 1.0f; }
    uint32_t delayFrames() const { return kLimiterWindow * segmentFrames; }
};

/// Sets the segment length and the release and returns to unity gain. The histories are kept.
void limiter_gain_init(limiter_gain_state& state, float sampleRate, uint32_t segmentFrames);

/// The largest magnitude in each segment over all channels. Null channels are skipped.
void limiter_segment_peaks(std::span<float> peaks, std::span<float* const> channels, uint32_t segmentFrames);

/// Replaces each peak by the largest of the window before it. Returns whether any exceeds full scale.
bool limiter_look_ahead(limiter_gain_state& state, std::span<float> peaks);

/// Attacks at once and releases exponentially, faster after a deep reduction.
void limiter_release(limiter_gain_state& state, std::span<float> gainsDb);

/// Rounds off the corners of the gain curve.
void limiter_smooth(limiter_gain_state& state, std::span<float> gainsDb);

/// Scales `samples`, moving in a straight line across each segment from the point before to its own.
void limiter_apply_gain(float* samples, float previousGain, std::span<const float> gains,
                        uint32_t segmentFrames);

/// Converts every point. Points come in long runs of equal values, and each run is converted once.
template <class Conversion>
void limiter_convert_points(std::span<float> points, Conversion convert) {
    float from = points.front();
    float to = convert(from);
    for (float& point : points) {
        if (point != from) {
            from = point;
            to = convert(from);
        }
        point = to;
    }
}

/// Turns look-ahead peaks into linear gains, with the limiter's own pair of dB conversions.
template <class ToDb, class ToLinear>
void limiter_peaks_to_gains(limiter_gain_state& state, std::span<float> points, ToDb toDb,
                            ToLinear toLinear) {
    limiter_convert_points(points, [&](float peak) { return peak > 1.0f ? -toDb(peak) : 0.0f; });
    limiter_release(state, points);
    limiter_smooth(state, points);
    limiter_convert_points(points, [&](float db) { return db == 0.0f ? 1.0f : toLinear(db); });
    state.lastGain = points.back();
}

}  // namespace qvapo
