#pragma once

#include <cstdint>

#include "Effects/VoiceEffects/Reverb/ReverbDelayLine.h"
#include "Effects/VoiceEffects/Reverb/ReverbSettings.h"

// The small parts that the network is built from. They work on mono blocks of at most kReverbBlockFrames,
// on the processing thread, in memory that they get from the layout. A cross-fading form that completes
// its fade overwrites the current settings with the target.

namespace qvapo {

/// A second-order filter. It changes its coefficients by running both sets and fading between the results.
class CFloatFilter : private CReverbDspProcessor {
public:
    void Reset() { primary_ = secondary_ = {}; }
    void ResetSecondary() { secondary_ = {}; }

    /// `out` may be `in`.
    void Run(const ReverbFilterCoeffs& coeffs, const float* in, float* out, uint32_t n);
    void RunCrossfade(ReverbFilterCoeffs& current, const ReverbFilterCoeffs& target, const float* in,
                      float* out, uint32_t n, Crossfade fade);

    /// For FilterFourLanes(), which stands in for Run().
    ReverbFilterState& state() { return primary_; }

private:
    ReverbFilterState primary_;
    ReverbFilterState secondary_;
};

/// A gain that reaches a new target within one block.
struct ReverbGainRamp {
    float current = 0;
    float target = 0;

    void Apply(float* out, const float* in, uint32_t n);
};

/// A delay line as a first-order all-pass.
class CFloatAllpassSection {
public:
    /// The buffer, which may be null, is zeroed.
    void SetBuffer(float* buffer, uint32_t length);
    void Clear();
    void Detach() { line_ = {}; }
    void Process(float* samples, uint32_t n);

    uint32_t length() const { return line_.length; }

private:
    ReverbDelayLine line_;
};

/// Two all-passes of about 22 and 7 ms, which smear the reflections on their way into the late reverb.
class CFloatDiffuser {
public:
    void Layout(uint32_t sampleRate, ReverbLayout& layout);
    void Process(float* samples, uint32_t n);
    void Clear();
    void Release();

private:
    std::array<CFloatAllpassSection, 2> sections_;
};

/// The first odd prime from `value` on; 1 and 3 count as they are.
uint32_t NextPrime(uint32_t value);

/// A part with a line of its own and a turn in the network's cross-fade.
class ReverbComponent {
public:
    int component() const { return component_; }
    void Clear() { line_.clear(); }

protected:
    void place(ReverbLayout& layout, uint32_t length) {
        line_ = {layout, length};
        component_ = layout.nextComponent();
    }

    ReverbDelayLine line_;

private:
    int component_ = -1;
};

/// A repeating echo of up to a quarter second, which is added to `out`. `out` may be `in`.
class CFloatEcho : public ReverbComponent {
public:
    void Layout(uint32_t sampleRate, ReverbLayout& layout);
    void Process(const EchoSettings& settings, const float* in, float* out, uint32_t n);
    void ProcessCrossfade(EchoSettings& current, const EchoSettings& target, const float* in, float* out,
                          uint32_t n, Crossfade fade);

private:
    void recirculate(const float* in, const float* echo, uint32_t n);
};

/// A slow vibrato: a delay that swings between one sample and the depth plus one.
class CFloatPitch : public ReverbComponent {
public:
    void Layout(uint32_t sampleRate, ReverbLayout& layout);
    void Process(const ModulationSettings& settings, const float* in, float* out, uint32_t n);
    void ProcessCrossfade(ModulationSettings& current, const ModulationSettings& target, const float* in,
                          float* out, uint32_t n, Crossfade fade);

private:
    /// What the line held `delay` + 1 samples before the one at `position`.
    float read(uint32_t position, float delay) const;

    float phase_ = 0;  ///< in turns, from -0.25 up to 0.75
};

}  // namespace qvapo
