/*
 * Removes a constant offset with a recursive filter. The coefficients can serve many channels,
 * while each channel brings its own history. design() has to run before process(), and track()
 * takes the place of process() for blocks that are not filtered.
 */
#include "DSP/LumoDSP/VoiceCapture/DcOffsetFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qvapo {
namespace {

constexpr double kCornerHz = 5;
constexpr double kDamping = 0.5;  // 1 / Q

/// A tail below this is cut off before it turns denormal, where it would stick and cost time.
constexpr float kInaudible = 1e-30f;

}  // namespace

void DcOffsetHistory::track(const float* samples, size_t frames) {
    for (size_t i = frames - std::min<size_t>(frames, 2); i < frames; ++i) {
        // The output equals the input here, so both histories take the same values.
        x2 = y2 = x1;
        x1 = y1 = samples[i];
    }
}

void DcOffsetFilter::design(uint32_t sampleRate) {
    const double k = std::tan(static_cast<float>(kCornerHz * std::numbers::pi / sampleRate));
    b0_ = 1 / (1 + kDamping * k + k * k);
    // The input weights are in the proportion 1, -2, 1 and add up to 0, so a constant input fades
    // to 0.
    b1_ = -2 * b0_;
    a1_ = 2 * (k * k - 1) * b0_;
    a2_ = (1 - kDamping * k + k * k) * b0_;
}

void DcOffsetFilter::process(DcOffsetHistory& history, float* samples, size_t frames) const {
    DcOffsetHistory h = history;
    for (size_t i = 0; i < frames; ++i) {
        const float x = samples[i];
        const auto y = static_cast<float>(b0_ * (x + h.x2) + b1_ * h.x1 - a1_ * h.y1 - a2_ * h.y2);
        h = {.x1 = x, .x2 = h.x1, .y1 = y, .y2 = h.y1};
        samples[i] = y;
    }
    // Both must be tiny, as a single small value may just be a zero crossing.
    if (std::abs(h.y1) < kInaudible && std::abs(h.y2) < kInaudible)
        h.y1 = h.y2 = 0;
    history = h;
}

}  // namespace qvapo
