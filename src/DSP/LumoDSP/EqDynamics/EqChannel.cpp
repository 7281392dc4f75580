/*
 * Moves the filters of a channel towards new settings in steps of a constant ratio and runs them
 * in series, after the channel's own gain. ProcessBlock redesigns a gliding filter every few
 * frames; a channel at rest can hand out its active filters through cascade() instead. init has to
 * run first, as it gives the filters their frequencies.
 */
#include "DSP/LumoDSP/EqDynamics/EqChannel.h"

#include <algorithm>

#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

// Taken once per kEqGlideFrames frames: doubling a gain needs 36 steps, or 288 frames.
constexpr float kGainStep = 1.02f;
constexpr float kShapeStep = 1.001f;

// The clamp lands exactly on the target, which IsGliding needs to turn false. Values must be above
// 0, since no ratio moves a 0.
void stepTowards(float& value, float target, float ratio) {
    value = value < target ? std::min(value * ratio, target) : std::max(value * (1.0f / ratio), target);
}

}  // namespace

void CEqFilter::StepGlide() {
    stepTowards(gain, gainTarget, kGainStep);
    stepTowards(width, widthTarget, kShapeStep);
    stepTowards(freq, freqTarget, kShapeStep);
}

void CEqFilter::init(float hz, float startBandwidthHz, float sampleRate) {
    freqHz = hz;
    bandwidthHz = startBandwidthHz;
    width = hz / startBandwidthHz;
    freq = freqTarget = hz / sampleRate;
    Design();
}

void CEqFilter::changeRate(float sampleRate) {
    gain = gainTarget;
    freqTarget = freqHz / sampleRate;
    Design();
    clearHistory();
}

void CEqChanLFE::applyGain(float* samples, uint32_t n) {
    if (target_ != current_)
        g_pHspSystem->ScaleRampInPlace(samples, n, current_, (target_ - current_) / static_cast<float>(n));
    else if (current_ != 1.0f)
        g_pHspSystem->ScaleInPlace(samples, n, current_);
    // Taking the target itself keeps the ramp's rounding out of the next block.
    current_ = target_;
}

void CEqChan::init(float sampleRate) {
    lowShelf_.init(kEqualiserBandHz.front(), kEqualiserBandHz.front(), sampleRate);
    for (size_t i = 0; i < peaks_.size(); ++i)
        peaks_[i].init(kEqualiserBandHz[i + 1], kEqualiserBandHz[i], sampleRate);
    highShelf_.init(kEqualiserBandHz.back(), kEqualiserBandHz.back(), sampleRate);
}

CEqFilter& CEqChan::band(size_t index) {
    if (index == 0)
        return lowShelf_;
    if (index <= peaks_.size())
        return peaks_[index - 1];
    return highShelf_;
}

bool CEqChan::isGliding() const {
    return lowShelf_.IsGliding() || std::ranges::any_of(peaks_, &CEqFilter::IsGliding) ||
           highShelf_.IsGliding();
}

void CEqChan::ProcessBlock(float* samples, uint32_t n) {
    applyGain(samples, n);
    for (size_t index = 0; index < kEqualiserBands; ++index) {
        CEqFilter& filter = band(index);
        uint32_t done = 0;
        // If a glide ends after two steps in a block of 32, 16 frames remain and run below in one
        // call. A block that is no multiple of kEqGlideFrames would be overrun here.
        for (; done < n && filter.IsGliding(); done += kEqGlideFrames) {
            filter.StepGlide();
            filter.Design();
            g_pHspSystem->ProcessIIR2InPlace(samples + done, kEqGlideFrames, filter);
        }
        if (done < n && filter.gain != 1.0f)
            g_pHspSystem->ProcessIIR2InPlace(samples + done, n - done, filter);
    }
}

// The channel gain is not part of the cascade, so applyGain is left to the caller. The pointers
// refer to this channel's own filters.
HspCascade CEqChan::cascade(float* samples) {
    static_assert(kEqualiserBands <= HspCascade::kMaxSections);
    HspCascade cascade{samples};
    for (size_t index = 0; index < kEqualiserBands; ++index) {
        if (band(index).gain != 1.0f)
            cascade.sections[cascade.count++] = &band(index);
    }
    return cascade;
}

}  // namespace qvapo
