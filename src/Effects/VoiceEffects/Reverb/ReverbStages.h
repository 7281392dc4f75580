#pragma once

#include <array>
#include <cstdint>

#include "Effects/VoiceEffects/Reverb/ReverbBlocks.h"

// The three stages that are heard: each adds to the outputs. They run once the network has written the
// block into the line that they tap, and the rules of ReverbBlocks.h hold for them too.

namespace qvapo {

enum ReverbOutput : size_t {
    kReverbFrontLeft,
    kReverbFrontRight,
    kReverbBackLeft,
    kReverbBackRight,
    kReverbCentre,  ///< this and the sides are derived from the four above, and may be null
    kReverbSideLeft,
    kReverbSideRight,
    kReverbOutputCount
};

using ReverbOutputs = std::array<float*, kReverbOutputCount>;

/// Early reflections for one output: two taps of the pre-delay line into a short feedback comb. The first
/// tap is also added to `sum`, from which the late reverb is made.
class ReflectionComb : public ReverbComponent {
public:
    void LayoutCombLine(uint32_t sampleRate, ReverbLayout& layout);
    void ProcessCombLine(const ReflectionSettings& settings, const ReverbDelayLine& preDelay, float* sum,
                         float* out, uint32_t n);
    void CrossfadeDelayTaps(ReflectionSettings& current, const ReflectionSettings& target,
                            const ReverbDelayLine& preDelay, float* sum, float* out, uint32_t n,
                            Crossfade fade);
};

/// A line that closes on itself through a decay filter.
class DampedLoop : public ReverbComponent {
public:
    void Clear();

protected:
    /// The line is a block longer than `delay`.
    void placeLoop(ReverbLayout& layout, uint32_t delay);

    CFloatFilter filter_;
};

/// One tap in each zone of the late line, into a loop of up to a second. Their sum replaces `feed`.
class LateComb : public DampedLoop {
public:
    void LayoutLateComb(uint32_t sampleRate, ReverbLayout& layout);
    void ProcessLateComb(const LateCombSettings& settings, const ReverbDelayLine& late, float* feed,
                         float* out, uint32_t n);
    void ProcessLateCombCrossfade(LateCombSettings& current, const LateCombSettings& target,
                                  const ReverbDelayLine& late, float* feed, float* out, uint32_t n,
                                  Crossfade fade);
};

/// The grainy late reverb of a room with little diffusion. Each zone of the late line but the first starts
/// with a damped copy of the last tap of the zone before, so a comb's taps decay like its repeats.
class CFloatZoneDelay {
public:
    void Layout(const ReverbConfig& config, ReverbLayout& layout);
    void Clear();

    /// `feed` receives what the tank is to get in the next block: the second comb's taps.
    void Process(const ReverbSettings& settings, const ReverbDelayLine& late, float* feed,
                 const ReverbOutputs& outputs, uint32_t n);

    /// The same while `component`, one of its own, fades.
    void ProcessCrossfade(ReverbSettings& current, const ReverbSettings& target, const ReverbDelayLine& late,
                          float* feed, const ReverbOutputs& outputs, int component, uint32_t n,
                          Crossfade fade);

    bool has(int component) const {
        return component >= filterComponent_ && component <= combs_.back().component();
    }

private:
    void ProcessZoneFilters(const ReverbSettings& settings, const ReverbDelayLine& late, uint32_t n);
    void ProcessZoneFilterCrossfade(size_t k, ZoneFilterSettings& current, const ZoneFilterSettings& target,
                                    const ReverbDelayLine& late, uint32_t n, Crossfade fade);

    std::array<CFloatFilter, kZoneFilters> filters_;
    std::array<uint32_t, kZoneFilters> zoneStarts_{};  ///< where each filter writes
    int filterComponent_ = -1;
    std::array<LateComb, kLateCombs> combs_;
    uint32_t channels_ = 0;
};

/// One line of the tank. What leaves it, with two taps of the late line added, is `signal`.
class TankLine : public DampedLoop {
public:
    void LayoutTankLine(uint32_t delay, ReverbLayout& layout) { placeLoop(layout, delay); }

    void ProcessTankLine(const TankLineSettings& settings, const ReverbDelayLine& late, float* signal,
                         float* out, uint32_t n);
    void ProcessTankLineCrossfade(TankLineSettings& current, const TankLineSettings& target,
                                  const ReverbDelayLine& late, float* signal, float* out, uint32_t n,
                                  Crossfade fade);

    /// What ProcessTankLine() does before and after the filter.
    void ReadTankLine(float* signal, uint32_t n) const { ReadDelayLine(signal, line_, line_.position, n); }
    static void MixTankTaps(const TankLineSettings& settings, const ReverbDelayLine& late, float* signal,
                            float* out, uint32_t n);

    /// Refills the line, which is number `own`, from the signals of all four and the feed.
    void FeedTankLine(size_t own, const ReverbLanes& signals, const float* feed, uint32_t n);

    ReverbFilterState& filterState() { return filter_.state(); }
};

/// The dense late reverb: four damped lines of 49 to 85 ms, one for each output, coupled by a Householder
/// reflection, which loses no energy.
class CFloatShortReverb : private CReverbDspProcessor {
public:
    explicit CFloatShortReverb(const CReverbFns& kernels = kReverbKernels) : CReverbDspProcessor(kernels) {}

    void Layout(const ReverbConfig& config, ReverbLayout& layout);
    void Clear();

    void Process(const ReverbSettings& settings, const ReverbDelayLine& late, const float* feed,
                 const ReverbOutputs& outputs, uint32_t n);

    /// The same while `component`, one of its own, fades.
    void ProcessCrossfade(ReverbSettings& current, const ReverbSettings& target, const ReverbDelayLine& late,
                          const float* feed, const ReverbOutputs& outputs, int component, uint32_t n,
                          Crossfade fade);

    bool has(int component) const {
        return component >= lines_.front().component() && component <= lines_.back().component();
    }

private:
    void filterLinesTogether(const ReverbSettings& settings, ReverbLanes& signals, uint32_t n);
    void feedLines(const ReverbLanes& signals, const float* feed, uint32_t n);

    std::array<TankLine, kTankLines> lines_;
    uint32_t channels_ = 0;
};

}  // namespace qvapo
