/*
 * Implements the filter, gain, all-pass, echo and vibrato parts that process a block at a time.
 * Parts with a delay line get its memory in Layout(), which must come before processing; each
 * block is then written at the line's position, which moves on by the block length. The
 * cross-fading forms run old and new settings side by side on the same input, and at the end of
 * the fade the new settings replace the old.
 */
#include "Effects/VoiceEffects/Reverb/ReverbBlocks.h"

#include <cmath>

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Hsp/HspSystem.h"
#include "Effects/VoiceEffects/Reverb/SampleCounts.h"

namespace qvapo {
namespace {

// Below this change per sample a ramp is not worth running: 0.0001 over 200 samples is 5e-7, so
// the target gain applies at once.
constexpr float kSmallestGainStep = 1e-6f;

constexpr float kAllpassGain = 0.7f;
// In samples: 1051 / 48000 is about 21.9 ms and 337 / 48000 about 7 ms.
constexpr std::array<uint32_t, 2> kAllpassDelaysAt48k{1051, 337};

constexpr float kLongestEchoSeconds = 0.25f;
constexpr float kModulatedLineSeconds = 4;

/// Two parabolas that make nearly a raised cosine: 0 at phase 0, and 1 at half a turn.
float swingAt(float phase) { return phase < 0.25f ? 8 * phase * phase : 8 * phase - 8 * phase * phase - 1; }

// The period is in samples. One of 1 or less, 0 included, gives a whole turn, which nextPhase()
// takes off again, so the phase stands still and nothing divides by zero.
float phaseStep(float period) { return period > 1 ? 1 / period : 1; }

float nextPhase(float phase, float step) {
    phase += step;
    return phase >= 0.75f ? phase - 1 : phase;
}

}  // namespace

void CFloatFilter::Run(const ReverbFilterCoeffs& coeffs, const float* in, float* out, uint32_t n) {
    kernels_->FilterBlock(out, in, coeffs, primary_, n);
    if (coeffs.gain != 1)
        g_pHspSystem->ScaleInPlace(out, n, coeffs.gain);
}

void CFloatFilter::RunCrossfade(ReverbFilterCoeffs& current, const ReverbFilterCoeffs& target,
                                const float* in, float* out, uint32_t n, Crossfade fade) {
    // The secondary state may be left from an earlier fade, so the arriving filter starts from
    // rest.
    if (fade.isStarting())
        ResetSecondary();
    // The arriving filter runs first and into its own block, because the next call may overwrite
    // `in` when `out` is the same memory.
    ReverbBlock arriving;
    kernels_->FilterBlock(arriving.data(), in, target, secondary_, n);
    kernels_->FilterBlock(out, in, current, primary_, n);

    // Each set's own gain is merged into its fade line, so one ramp does both jobs.
    const GainLine down = fade.out(current.gain);
    const GainLine up = fade.in(target.gain);
    g_pHspSystem->ScaleRampInPlace(out, n, down.start, down.step);
    g_pHspSystem->MixScaledRamp(out, arriving.data(), n, up.start, up.step);
    fade.settle(current, target, n);
    // The state must move along with the coefficients, or Run() would continue the new filter from
    // the old one's memory.
    fade.settle(primary_, secondary_, n);
}

void ReverbGainRamp::Apply(float* out, const float* in, uint32_t n) {
    // The step is tested before the zero target, so a fade to silence still ramps; only a gain
    // already at or very near 0 clears the block. From 0 to 0.5 in 100 samples the step is 0.005.
    if (const float step = (target - current) / n; std::abs(step) >= kSmallestGainStep)
        g_pHspSystem->ScaleRamp(out, in, n, current, step);
    else if (target == 0)
        dsp_buffer_clear(out, n);
    else
        g_pHspSystem->Scale(out, in, n, target);
    current = target;
}

void CFloatAllpassSection::SetBuffer(float* buffer, uint32_t length) {
    line_.samples = buffer;
    line_.length = length;
    Clear();
}

void CFloatAllpassSection::Clear() {
    line_.clear();
    line_.position = 0;
}

// The line is longer than a block, so no sample of a block depends on another.
void CFloatAllpassSection::Process(float* samples, uint32_t n) {
    // The slot at the position holds the oldest sample, so reading it before overwriting gives a
    // delay of the full length. An impulse of 1 into an empty line stores 1 and gives -0.7; one
    // length later it gives 1 - 0.7 * 0.7 = 0.51, then 0.357.
    line_.forEachPiece(line_.position, n, [=](float* stored, uint32_t done, uint32_t count) {
        forEachSample(count, [=, x = samples + done](auto at) {
            const auto delayed = at.load(stored);
            const auto fed = delayed * kAllpassGain + at.load(x);
            at.store(stored, fed);
            at.store(x, delayed - fed * kAllpassGain);
        });
    });
    line_.advance(n);
}

uint32_t NextPrime(uint32_t value) {
    const auto isPrime = [](uint32_t odd) {
        const uint32_t root = toSampleCount(std::sqrt(static_cast<float>(odd)));
        for (uint32_t divisor = 3; divisor <= root; divisor += 2) {
            if (odd % divisor == 0)
                return false;
        }
        return true;
    };
    // Starting odd and going up by 2 skips even numbers, so odd divisors up to the root suffice:
    // 309 is 3 * 103, then 311 is prime.
    value |= 1;
    while (!isPrime(value))
        value += 2;
    return value;
}

void CFloatDiffuser::Layout(uint32_t sampleRate, ReverbLayout& layout) {
    for (size_t i = 0; i < sections_.size(); ++i) {
        // Scaling breaks primality, so it is restored here: at 44.1 kHz, 1051 becomes 965 and then
        // 967. Different primes share no factor, which keeps the repeats of the two sections from
        // falling together early.
        const uint32_t length = NextPrime(sampleRate * kAllpassDelaysAt48k[i] / 48000);
        sections_[i].SetBuffer(layout.take(length), length);
    }
}

void CFloatDiffuser::Process(float* samples, uint32_t n) {
    for (CFloatAllpassSection& section : sections_)
        section.Process(samples, n);
}

void CFloatDiffuser::Clear() { std::ranges::for_each(sections_, &CFloatAllpassSection::Clear); }

// Only forgets the buffers, which belong to the layout's memory.
void CFloatDiffuser::Release() { std::ranges::for_each(sections_, &CFloatAllpassSection::Detach); }

void CFloatEcho::Layout(uint32_t sampleRate, ReverbLayout& layout) {
    place(layout, toDelay(sampleRate * kLongestEchoSeconds));
}

// The input replaces the oldest samples and the echo is added on top, so this order matters.
void CFloatEcho::recirculate(const float* in, const float* echo, uint32_t n) {
    WriteDelayLine(line_, line_.position, in, n);
    MixIntoDelayLine(line_, line_.position, echo, n);
    line_.advance(n);
}

void CFloatEcho::Process(const EchoSettings& settings, const float* in, float* out, uint32_t n) {
    ReverbBlock echo;
    // Read before recirculate() writes, since a delay of the full line starts at the write
    // position itself. Feedback already scales the first echo: with feedback 0.5 and output gain
    // 0.8, an impulse of 1 returns as 0.4, then 0.2.
    ScaleFromDelayLine(echo.data(), line_, line_.delayed(settings.delay), settings.feedback, n);
    recirculate(in, echo.data(), n);
    g_pHspSystem->MixScaled(out, echo.data(), n, settings.outputGain);
}

void CFloatEcho::ProcessCrossfade(EchoSettings& current, const EchoSettings& target, const float* in,
                                  float* out, uint32_t n, Crossfade fade) {
    ReverbBlock echo;
    // Two taps of one line, the old fading out and the new fading in. Their sum is fed back, so
    // the tail carries over into the new delay.
    ScaleRampFromDelayLine(echo.data(), line_, line_.delayed(current.delay), fade.out(current.feedback), n);
    MixScaledRampFromDelayLine(echo.data(), line_, line_.delayed(target.delay), fade.in(target.feedback), n);
    recirculate(in, echo.data(), n);
    const GainLine gain = fade.between(current.outputGain, target.outputGain);
    g_pHspSystem->MixScaledRamp(out, echo.data(), n, gain.start, gain.step);
    fade.settle(current, target, n);
}

void CFloatPitch::Layout(uint32_t sampleRate, ReverbLayout& layout) {
    place(layout, toDelay(sampleRate * kModulatedLineSeconds));
    phase_ = 0;
}

// Interpolates linearly between two neighbours. For position 100 and delay 2.25, x is 97.75, so
// the result is a quarter of sample 96 and three quarters of sample 97, which is 3.25 samples
// back.
float CFloatPitch::read(uint32_t position, float delay) const {
    float x = position - delay;
    if (x < 0)
        x += line_.length;
    const uint32_t whole = toSampleCount(x);
    const float fraction = x - whole;
    const uint32_t newer = line_.after(whole, 0);  // just below 0, the sum above rounds to the length
    return (1 - fraction) * line_.samples[line_.before(newer, 1)] + fraction * line_.samples[newer];
}

void CFloatPitch::Process(const ModulationSettings& settings, const float* in, float* out, uint32_t n) {
    // Written before reading, because a delay of one sample reaches into this same block.
    WriteDelayLine(line_, line_.position, in, n);
    const float step = phaseStep(settings.period);
    float phase = phase_;
    if (settings.depth == 0) {  // as in most rooms
        ReadDelayLine(out, line_, line_.delayed(1), n);
        // The phase keeps turning while nothing is heard of it, so a later depth joins the swing
        // where it would have been.
        for (uint32_t i = 0; i < n; ++i)
            phase = nextPhase(phase, step);
    } else {
        for (uint32_t i = 0; i < n; ++i, phase = nextPhase(phase, step))
            out[i] = read(line_.after(line_.position, i), swingAt(phase) * settings.depth);
    }
    phase_ = phase;
    line_.advance(n);
}

void CFloatPitch::ProcessCrossfade(ModulationSettings& current, const ModulationSettings& target,
                                   const float* in, float* out, uint32_t n, Crossfade fade) {
    WriteDelayLine(line_, line_.position, in, n);
    float oldWeight = fade.oldWeight();
    for (uint32_t i = 0; i < n; ++i) {
        // One phase serves both depths, and the period is blended too, so the swing changes speed
        // without a jump. Halfway from a period of 48000 to 24000 it is 36000.
        const auto blend = [=](float from, float to) { return (1 - oldWeight) * to + oldWeight * from; };
        const uint32_t position = line_.after(line_.position, i);
        const float swing = swingAt(phase_);
        out[i] = blend(read(position, swing * current.depth), read(position, swing * target.depth));
        phase_ = nextPhase(phase_, phaseStep(blend(current.period, target.period)));
        // The fade can end inside the block; the rest then uses the target alone.
        if (oldWeight > 0)
            oldWeight -= Crossfade::kStep;
    }
    line_.advance(n);
    fade.settle(current, target, n);
}

}  // namespace qvapo
