#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/EqLevelSolver.h"
#include "DSP/Primitives/Hsp/Cascades.h"

// The filters and channels of CEqualiser.

namespace qvapo {

inline constexpr EqBandValues kEqualiserBandHz{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

/// A gliding filter is redesigned after this many frames. Blocks are multiples of it.
inline constexpr uint32_t kEqGlideFrames = 8;

/// A band filter that approaches new settings in small steps of a constant ratio.
class CEqFilter : public CHspIIR2State {
public:
    virtual ~CEqFilter() = default;

    bool IsGliding() const { return gain != gainTarget || width != widthTarget || freq != freqTarget; }
    void StepGlide();

    /// Computes the coefficients for the current values.
    virtual void Design() = 0;

    /// Starts flat.
    void init(float hz, float startBandwidthHz, float sampleRate);

    /// The gain jumps to its target; the frequency glides to its place at the new rate.
    void changeRate(float sampleRate);

    float gain = 1.0f;  ///< linear
    float gainTarget = 1.0f;
    float freq = 0.0f;  ///< a fraction of the sample rate
    float freqTarget = 0.0f;
    float width = 1.0f;  ///< the Q of a peak, the slope of a shelf
    float widthTarget = 1.0f;
    float freqHz = 0.0f;
    float bandwidthHz = 0.0f;
};

class CEqFilterLowFreq final : public CEqFilter {
public:
    void Design() override { SetLowShelf(gain, freq, width); }
};

class CEqFilterPeak final : public CEqFilter {
public:
    void Design() override { SetPeakingEq(gain, freq, width); }
};

class CEqFilterHighFreq final : public CEqFilter {
public:
    void Design() override { SetHighShelf(gain, freq, width); }
};

/// A channel's gain, which reaches a new value within one block. It is all that the LFE gets.
class CEqChanLFE {
public:
    void setGain(float gain) { target_ = gain; }
    void applyGain(float* samples, uint32_t n);

private:
    float current_ = 1.0f;
    float target_ = 1.0f;
};

/// A full-range channel: its gain, and then the ten bands.
class CEqChan : public CEqChanLFE {
public:
    void init(float sampleRate);

    CEqFilter& band(size_t index);

    bool isGliding() const;
    void ProcessBlock(float* samples, uint32_t n);

    /// The bands that do anything, for a channel that is not gliding.
    HspCascade cascade(float* samples);

private:
    CEqFilterLowFreq lowShelf_;
    std::array<CEqFilterPeak, kEqualiserBands - 2> peaks_;
    CEqFilterHighFreq highShelf_;
};

}  // namespace qvapo
