/*
 * Runs the audible part of the reverb a block at a time. Reflection combs tap the pre-delay line
 * and gather their first taps in `sum`; the late combs and the tank tap the late line, and the
 * combs leave a `feed` for the tank's lines. A loop's old samples are read before new ones
 * overwrite them, and its position advances last. Stages come in a plain form and one that blends
 * from `current` to `target` for the component that is fading; both use the same lines and filter
 * states. Layouts must run before any processing.
 */
#include "Effects/VoiceEffects/Reverb/ReverbStages.h"

#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Hsp/HspSystem.h"
#include "Effects/VoiceEffects/Reverb/SampleCounts.h"

namespace qvapo {
namespace {

constexpr float kLongestReflectionCombSeconds = 0.2f;
// With four lines a row is 0.5 for the line itself and -0.5 for the other three, so its squares
// add up to 1. Another number of lines would need other gains.
constexpr float kTankCoupling = 0.5f;

uint32_t withRoomForABlock(uint32_t delay) { return toGranules(delay + kReverbBlockFrames); }

/// Adds a tap that moves from one place in a line to another, and from one gain to another.
void mixMovingTap(float* out, const ReverbDelayLine& line, uint32_t from, uint32_t to, uint32_t n,
                  Crossfade fade, float oldGain = 1, float newGain = 1) {
    // Both taps are added to `out`, one falling while the other rises, so `out` must hold a signal
    // or zeros beforehand.
    MixScaledRampFromDelayLine(out, line, from, fade.out(oldGain), n);
    MixScaledRampFromDelayLine(out, line, to, fade.in(newGain), n);
}

void mixAlong(float* out, const float* in, uint32_t n, GainLine gain) {
    g_pHspSystem->MixScaledRamp(out, in, n, gain.start, gain.step);
}

void scaleAlong(float* out, const float* in, uint32_t n, GainLine gain) {
    g_pHspSystem->ScaleRamp(out, in, n, gain.start, gain.step);
}

}  // namespace

// ---- Reflections

void ReflectionComb::LayoutCombLine(uint32_t sampleRate, ReverbLayout& layout) {
    place(layout, withRoomForABlock(toSampleCount(sampleRate * kLongestReflectionCombSeconds)));
}

// The taps enter at full level and only the delayed signal is scaled by the feedback: at 0.5, one
// impulse goes round as 1, 0.5, 0.25. The whole block is read before it is written, which needs a
// delay of at least `n` samples. The output gain lies outside the loop and doesn't alter the
// decay.
void ReflectionComb::ProcessCombLine(const ReflectionSettings& settings, const ReverbDelayLine& preDelay,
                                     float* sum, float* out, uint32_t n) {
    MixFromDelayLine(sum, preDelay, preDelay.tap(settings.taps[0], n), n);

    ReverbBlock signal;
    ScaleFromDelayLine(signal.data(), line_, line_.delayed(settings.delay), settings.feedback, n);
    for (const uint32_t tap : settings.taps)
        MixFromDelayLine(signal.data(), preDelay, preDelay.tap(tap, n), n);
    WriteDelayLine(line_, line_.position, signal.data(), n);
    line_.advance(n);
    g_pHspSystem->MixScaled(out, signal.data(), n, settings.outputGain);
}

// Computes the old and the new comb in full for each sample, both from the one line, and blends
// the results. Each sample is stored before the next is read. The loop needs `current` as it was,
// so settle() comes last.
void ReflectionComb::CrossfadeDelayTaps(ReflectionSettings& current, const ReflectionSettings& target,
                                        const ReverbDelayLine& preDelay, float* sum, float* out, uint32_t n,
                                        Crossfade fade) {
    float oldWeight = fade.oldWeight();
    for (uint32_t i = 0; i < n; ++i) {
        // The pre-delay line already holds this block, so sample `i` lies `n - i` before its end:
        // in a block of 4, the first is 4 back and the last is 1 back.
        const auto tap = [&](uint32_t delay) { return preDelay.samples[preDelay.tap(delay, n - i)]; };
        const auto comb = [&](const ReflectionSettings& s) {
            return line_.samples[line_.delayed(s.delay)] * s.feedback + (tap(s.taps[0]) + tap(s.taps[1]));
        };
        const auto blend = [=](float from, float to) { return to * (1 - oldWeight) + from * oldWeight; };

        const float leaving = comb(current);
        const float arriving = comb(target);
        sum[i] += blend(tap(current.taps[0]), tap(target.taps[0]));
        out[i] += blend(leaving * current.outputGain, arriving * target.outputGain);
        // Stored without the output gains; with them, each trip round the loop would be scaled
        // again.
        line_.samples[line_.position] = blend(leaving, arriving);
        line_.advance(1);
        // A weight that has come down to one step or less stays there, so the subtraction can't
        // take it below zero.
        if (oldWeight > Crossfade::kStep)
            oldWeight -= Crossfade::kStep;
    }
    fade.settle(current, target, n);
}

// ---- Loops

void DampedLoop::placeLoop(ReverbLayout& layout, uint32_t delay) {
    place(layout, withRoomForABlock(delay));
    filter_.Reset();
}

void DampedLoop::Clear() {
    line_.clear();
    filter_.Reset();
}

// ---- Zones

void LateComb::LayoutLateComb(uint32_t sampleRate, ReverbLayout& layout) {
    placeLoop(layout, toSampleCount(sampleRate));
}

// What is heard is the sum of the zone taps plus the loop's delayed samples; the filter stands
// only on the way back into the line. A sound is thus first heard undamped by this loop, and is
// filtered once more with each repeat.
void LateComb::ProcessLateComb(const LateCombSettings& settings, const ReverbDelayLine& late, float* feed,
                               float* out, uint32_t n) {
    ReverbBlock signal;
    ReadDelayLine(signal.data(), late, late.tap(settings.taps[0], n), n);
    for (size_t zone = 1; zone < kLateZones; ++zone)
        MixFromDelayLine(signal.data(), late, late.tap(settings.taps[zone], n), n);
    // Taken before the tap gain is applied in place, so the tank's share doesn't depend on
    // `tapGain`. It overwrites `feed`, so when the combs run in turn the last one's stands.
    g_pHspSystem->Scale(feed, signal.data(), n, settings.feedGain);
    g_pHspSystem->ScaleInPlace(signal.data(), n, settings.tapGain);

    MixFromDelayLine(signal.data(), line_, line_.delayed(settings.delay), n);
    line_.forEachPiece(line_.position, n, [&](float* piece, uint32_t done, uint32_t count) {
        filter_.Run(settings.filter, &signal[done], piece, count);
    });
    line_.advance(n);
    g_pHspSystem->MixScaled(out, signal.data(), n, settings.outputGain);
}

void LateComb::ProcessLateCombCrossfade(LateCombSettings& current, const LateCombSettings& target,
                                        const ReverbDelayLine& late, float* feed, float* out, uint32_t n,
                                        Crossfade fade) {
    ReverbBlock signal{};
    for (size_t zone = 0; zone < kLateZones; ++zone)
        mixMovingTap(signal.data(), late, late.tap(current.taps[zone], n), late.tap(target.taps[zone], n), n,
                     fade);
    scaleAlong(feed, signal.data(), n, fade.between(current.feedGain, target.feedGain));
    scaleAlong(signal.data(), signal.data(), n, fade.between(current.tapGain, target.tapGain));

    mixMovingTap(signal.data(), line_, line_.delayed(current.delay), line_.delayed(target.delay), n, fade);
    line_.forEachPiece(line_.position, n, [&](float* piece, uint32_t done, uint32_t count) {
        filter_.RunCrossfade(current.filter, target.filter, &signal[done], piece, count, fade);
    });
    line_.advance(n);
    mixAlong(out, signal.data(), n, fade.between(current.outputGain, target.outputGain));
    fade.settle(current, target, n);
}

void CFloatZoneDelay::Layout(const ReverbConfig& config, ReverbLayout& layout) {
    channels_ = config.channels;
    for (uint32_t k = 0; k < kZoneFilters; ++k) {
        // Multiplying before dividing keeps the rounding loss from growing with `k`. With
        // `firstZone` at 4800 and `second` at 48000, the starts are 16800, 28800 and 40800 samples
        // back.
        zoneStarts_[k] = config.firstZone + (k + 1) * config.second / kLateZones;
        filters_[k].Reset();
    }
    // The three filters fade as one component. has() tests the range from this number to the last
    // comb's, so it must be taken before the combs are laid out.
    filterComponent_ = layout.nextComponent();
    for (LateComb& comb : combs_)
        comb.LayoutLateComb(config.sampleRate, layout);
}

void CFloatZoneDelay::Clear() {
    std::ranges::for_each(filters_, &CFloatFilter::Reset);
    std::ranges::for_each(combs_, &LateComb::Clear);
}

// Every tap is more than a block away from the start of either zone beside it, so the three can run at once.
void CFloatZoneDelay::ProcessZoneFilters(const ReverbSettings& settings, const ReverbDelayLine& late,
                                         uint32_t n) {
    ReverbLanes signals;
    for (size_t k = 0; k < kZoneFilters; ++k)
        ReadDelayLine(signals[k].data(), late, late.tap(settings.zones[k].tap, n), n);

    // Only three lanes carry sound. The fourth gets silence and a spare state, so the kernel
    // neither reads uninitialised samples nor disturbs a real filter.
    signals.back() = {};
    ReverbFilterState spareState;
    const ReverbFilterCoeffs spareCoeffs;
    const auto& zones = settings.zones;
    FilterFourLanes(signals, signals,
                    {&filters_[0].state(), &filters_[1].state(), &filters_[2].state(), &spareState},
                    {&zones[0].filter, &zones[1].filter, &zones[2].filter, &spareCoeffs}, n);

    for (size_t k = 0; k < kZoneFilters; ++k)
        WriteDelayLine(late, late.tap(toGranules(zoneStarts_[k]), n), signals[k].data(), n);
}

void CFloatZoneDelay::ProcessZoneFilterCrossfade(size_t k, ZoneFilterSettings& current,
                                                 const ZoneFilterSettings& target,
                                                 const ReverbDelayLine& late, uint32_t n, Crossfade fade) {
    ReverbBlock signal{};
    mixMovingTap(signal.data(), late, late.tap(current.tap, n), late.tap(target.tap, n), n, fade);
    filters_[k].RunCrossfade(current.filter, target.filter, signal.data(), signal.data(), n, fade);
    WriteDelayLine(late, late.tap(zoneStarts_[k], n), signal.data(), n);
    fade.settle(current, target, n);
}

// The filters write into the late line that the combs then tap, so they run first. With one
// channel both combs share the first output. `channels_` is a divisor and starts at 0, so Layout()
// must have set it.
void CFloatZoneDelay::Process(const ReverbSettings& settings, const ReverbDelayLine& late, float* feed,
                              const ReverbOutputs& outputs, uint32_t n) {
    ProcessZoneFilters(settings, late, n);
    for (size_t e = 0; e < kLateCombs; ++e)
        combs_[e].ProcessLateComb(settings.lateCombs[e], late, feed, outputs[e % channels_], n);
}

// Only the part whose number is `component` moves towards the target; the others go on with
// `current`, even where their target differs.
void CFloatZoneDelay::ProcessCrossfade(ReverbSettings& current, const ReverbSettings& target,
                                       const ReverbDelayLine& late, float* feed, const ReverbOutputs& outputs,
                                       int component, uint32_t n, Crossfade fade) {
    if (component == filterComponent_) {
        for (size_t k = 0; k < kZoneFilters; ++k)
            ProcessZoneFilterCrossfade(k, current.zones[k], target.zones[k], late, n, fade);
    } else {
        ProcessZoneFilters(current, late, n);
    }

    for (size_t e = 0; e < kLateCombs; ++e) {
        float* const out = outputs[e % channels_];
        if (component == combs_[e].component())
            combs_[e].ProcessLateCombCrossfade(current.lateCombs[e], target.lateCombs[e], late, feed, out, n,
                                               fade);
        else
            combs_[e].ProcessLateComb(current.lateCombs[e], late, feed, out, n);
    }
}

// ---- The tank

void TankLine::ProcessTankLine(const TankLineSettings& settings, const ReverbDelayLine& late, float* signal,
                               float* out, uint32_t n) {
    // Reads at the write position, where the oldest samples lie, so this loop is as long as its
    // line and has no delay setting. FeedTankLine() later refills the same stretch and then
    // advances.
    ReadTankLine(signal, n);
    filter_.Run(settings.filter, signal, signal, n);
    MixTankTaps(settings, late, signal, out, n);
}

// The taps are added after the filter, so sound from the late line isn't damped here until it has
// gone round. `signal` keeps the sum, which feedLines() needs.
void TankLine::MixTankTaps(const TankLineSettings& settings, const ReverbDelayLine& late, float* signal,
                           float* out, uint32_t n) {
    for (size_t j = 0; j < settings.taps.size(); ++j)
        MixScaledFromDelayLine(signal, late, late.tap(settings.taps[j], n), settings.tapGains[j], n);
    g_pHspSystem->MixScaled(out, signal, n, settings.outputGain);
}

void TankLine::ProcessTankLineCrossfade(TankLineSettings& current, const TankLineSettings& target,
                                        const ReverbDelayLine& late, float* signal, float* out, uint32_t n,
                                        Crossfade fade) {
    line_.forEachPiece(line_.position, n, [&](const float* piece, uint32_t done, uint32_t count) {
        filter_.RunCrossfade(current.filter, target.filter, piece, signal + done, count, fade);
    });
    for (size_t j = 0; j < current.taps.size(); ++j) {
        mixMovingTap(signal, late, late.tap(current.taps[j], n), late.tap(target.taps[j], n), n, fade,
                     current.tapGains[j], target.tapGains[j]);
    }
    mixAlong(out, signal, n, fade.between(current.outputGain, target.outputGain));
    fade.settle(current, target, n);
}

void TankLine::FeedTankLine(size_t own, const ReverbLanes& signals, const float* feed, uint32_t n) {
    std::array<float, kTankLines> row;
    row.fill(-kTankCoupling);
    row[own] = kTankCoupling;
    line_.forEachPiece(line_.position, n, [&](float* piece, uint32_t done, uint32_t count) {
        forEachSample(count, [=, lanes = signals.data()](auto at) {
            const auto from = [&](size_t line) { return at.load(lanes[line].data() + done) * row[line]; };
            at.store(piece, from(0) + at.load(feed + done) + from(1) + from(2) + from(3));
        });
    });
    line_.advance(n);
}

void CFloatShortReverb::Layout(const ReverbConfig& config, ReverbLayout& layout) {
    channels_ = config.channels;
    for (size_t k = 0; k < kTankLines; ++k)
        lines_[k].LayoutTankLine(config.tankDelays[k], layout);
}

void CFloatShortReverb::Clear() { std::ranges::for_each(lines_, &TankLine::Clear); }

// Passes the lines' own filter states to the kernel, so filtering four at once carries on from
// where filtering line by line left off, as after a fade.
void CFloatShortReverb::filterLinesTogether(const ReverbSettings& settings, ReverbLanes& signals,
                                            uint32_t n) {
    std::array<ReverbFilterState*, kTankLines> states{};
    std::array<const ReverbFilterCoeffs*, kTankLines> coeffs{};
    for (size_t k = 0; k < kTankLines; ++k) {
        lines_[k].ReadTankLine(signals[k].data(), n);
        states[k] = &lines_[k].filterState();
        coeffs[k] = &settings.tank[k].filter;
    }
    FilterFourLanes(signals, signals, states, coeffs, n);
}

void CFloatShortReverb::feedLines(const ReverbLanes& signals, const float* feed, uint32_t n) {
    for (size_t k = 0; k < kTankLines; ++k)
        lines_[k].FeedTankLine(k, signals, feed, n);
}

void CFloatShortReverb::Process(const ReverbSettings& settings, const ReverbDelayLine& late,
                                const float* feed, const ReverbOutputs& outputs, uint32_t n) {
    ReverbLanes signals;
    if (kernels_->UsesSSE()) {
        filterLinesTogether(settings, signals, n);
        for (size_t k = 0; k < kTankLines; ++k)
            TankLine::MixTankTaps(settings.tank[k], late, signals[k].data(), outputs[k % channels_], n);
    } else {
        for (size_t k = 0; k < kTankLines; ++k)
            lines_[k].ProcessTankLine(settings.tank[k], late, signals[k].data(), outputs[k % channels_], n);
    }
    // Refilling waits until all four signals are complete, because each line takes a share of
    // every one.
    feedLines(signals, feed, n);
}

void CFloatShortReverb::ProcessCrossfade(ReverbSettings& current, const ReverbSettings& target,
                                         const ReverbDelayLine& late, const float* feed,
                                         const ReverbOutputs& outputs, int component, uint32_t n,
                                         Crossfade fade) {
    ReverbLanes signals;
    for (size_t k = 0; k < kTankLines; ++k) {
        float* const signal = signals[k].data();
        float* const out = outputs[k % channels_];
        if (component == lines_[k].component())
            lines_[k].ProcessTankLineCrossfade(current.tank[k], target.tank[k], late, signal, out, n, fade);
        else
            lines_[k].ProcessTankLine(current.tank[k], late, signal, out, n);
    }
    feedLines(signals, feed, n);
}

}  // namespace qvapo
