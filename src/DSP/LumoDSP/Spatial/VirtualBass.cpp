/*
 * Both channels are summed, low-passed, bent by a curve that creates harmonics, high-passed and
 * evened in level, and the result is added to each channel after its own low end is filtered out.
 * init comes first, because design turns frequencies into angles with radiansPerHz_. design sets
 * only targets for the filters and the gain; process reads their current values, and advance moves
 * these on between blocks.
 */
#include "DSP/LumoDSP/Spatial/VirtualBass.h"

#include <algorithm>
#include <cmath>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

constexpr float kLowestCornerHz = 32;
constexpr float kHighestCornerHz = 1400;

/// The lower the bass, the more harmonics it takes to suggest it.
float driveAt(float frequencyHz) {
    // The pieces join without a jump: both lines give about 1.558 at 100 Hz, and the second has
    // come down to 1 at 400 Hz.
    if (frequencyHz < 100)
        return 5.7987666f - 0.042405304f * frequencyHz;
    return frequencyHz < 400 ? 1.7443151f - 0.001860788f * frequencyHz : 1.0f;
}

/// The upper half of the control is half as steep as the lower.
float harmonicsGainAt(float level) {
    constexpr float kKnee = 0.36f;
    const float gain = 0.72f * level;
    // A level of 0.5 lands on the knee at 0.36, and a level of 1 gives 0.36 + 0.5 * 0.36 = 0.54.
    return gain > kKnee ? kKnee + 0.5f * (gain - kKnee) : gain;
}

/// Close to an exponential, which gives even and odd harmonics; straight lines continue it at both ends.
template <class Sample>
Sample shape(Sample x) {
    constexpr float kCurveEnd = 4.5f;
    const Sample curve =
        x *
        ((((0.00019112822f * x + 0.0020332632f) * x + 0.017304234f) * x + 0.110451706f) * x + 0.47000363f);
    // The lines meet the curve at its ends, about -0.974 at -4.5 and 7.115 at 4.5, so loud input
    // causes no step.
    const Sample below = 0.18314297f * x - 0.1499946f;
    const Sample above = 3.7257571f * x - 9.650946f;
    return x < -kCurveEnd ? below : x > kCurveEnd ? above : curve;
}

}  // namespace

float VirtualBass::LevelControl::step(float harmonic) {
    constexpr float kMaxEnvelope = 500;
    constexpr float kMaxGain = 30;
    constexpr float kCompression = 0.01f;
    constexpr float kRecovery = 0.013f;

    const float magnitude = std::abs(harmonic);
    envelope += (magnitude - envelope) * (magnitude >= envelope ? attack : release);
    envelope = std::min(envelope, kMaxEnvelope);

    // gain (1 - kCompression (gain envelope)^2) + kRecovery, grouped so that little waits for the last gain.
    const float pressure = envelope * envelope * kCompression;
    // The gain rests where gain^3 * envelope^2 is 1.3, about 1.09 for an envelope of 1. The output
    // thus grows as the cube root of the input: eight times the envelope only doubles it.
    gain = std::min((gain + kRecovery) - (gain * gain) * (gain * pressure), kMaxGain);
    return harmonic * gain;
}

void VirtualBass::init(float sampleRate) {
    radiansPerHz_ = 2 * std::numbers::pi_v<float> / sampleRate;
    // At 48 kHz the envelope rises with a time constant of 720 samples (15 ms) and falls with one
    // of 7200. The fields not named here return to their defaults.
    levelControl_ = {.attack = 66.66667f / sampleRate, .release = 6.6666665f / sampleRate};
}

void VirtualBass::clearHistory() {
    bassStates_ = {};
    harmonicsStates_ = {};
    frontStates_ = {};
}

void VirtualBass::design(bool on, float frequencyHz, float level, float glide) {
    drive_ = driveAt(frequencyHz);
    bassLowpass_.aimAtLowpass(
        radiansPerHz_ * std::clamp(1.1f * frequencyHz, kLowestCornerHz, kHighestCornerHz), glide);
    harmonicsHighpass_.aimAtHighpass(radiansPerHz_ * std::max(0.6f * frequencyHz, kLowestCornerHz), glide);
    // This copies the target set on the line above, so it must follow it. When off, the harmonics
    // fade out while the front filters glide to pass-through.
    frontHighpass_.aimAt(on ? harmonicsHighpass_.target : kPassThrough, glide);
    harmonicsGain_.target = on ? harmonicsGainAt(level) : 0.0f;
    harmonicsGain_.step = (harmonicsGain_.target - harmonicsGain_.current) * glide;
}

void VirtualBass::advance(size_t frames) {
    for (GlidingBiquad* filter : {&bassLowpass_, &harmonicsHighpass_, &frontHighpass_})
        filter->advance(frames);
    // process leaves the current gain alone, so a gliding block must be followed by an advance of
    // the same length, or the next ramp would start from the old value.
    harmonicsGain_.current += static_cast<float>(frames) * harmonicsGain_.step;
}

void VirtualBass::finishGlide() {
    for (GlidingBiquad* filter : {&bassLowpass_, &harmonicsHighpass_, &frontHighpass_})
        filter->finishGlide();
    dsp_ramp_reset(harmonicsGain_);
}

void VirtualBass::makeHarmonics(float* samples, size_t n, bool gliding) {
    bassLowpass_.processTwice(samples, bassStates_, n, gliding);
    forEachSample(n,
                  [samples, drive = drive_](auto at) { at.store(samples, shape(drive * at.load(samples))); });
    harmonicsHighpass_.processTwice(samples, harmonicsStates_, n, gliding);

    LevelControl control = levelControl_;
    for (size_t i = 0; i < n; ++i)
        samples[i] = control.step(samples[i]);
    levelControl_ = control;
}

void VirtualBass::process(float* left, float* right, size_t n, bool gliding) {
    float harmonics[kMaxBlockFrames];
    // The sum must be taken before the loop below overwrites both channels. The buffer limits n to
    // kMaxBlockFrames.
    dsp_multiply_add_scalar(harmonics, left, right, 1.0f, n);
    makeHarmonics(harmonics, n, gliding);
    dsp_scale_or_ramp(harmonics, harmonics, harmonicsGain_.current, gliding ? harmonicsGain_.step : 0.0f, n);

    const std::array fronts{left, right};
    for (size_t side = 0; side < fronts.size(); ++side) {
        frontHighpass_.process(fronts[side], fronts[side], frontStates_[side], n, gliding);
        dsp_multiply_add_scalar(fronts[side], fronts[side], harmonics, 1.0f, n);
    }
}

}  // namespace qvapo
