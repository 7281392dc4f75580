#pragma once

#include <vector>

#include "DSP/LumoDSP/Spatial/RoomTables.h"

// The parts of the virtualizer's room. They keep their memory when they are set up anew, so once they have
// held their largest size the processing thread may do that too.

namespace qvapo {

/// A block of samples that can change its length.
class CEarlyRefBuffer {
public:
    /// Makes it `frames` samples of silence. False, and empty, if there is no memory for that.
    bool Allocate(uint32_t frames);
    void Free() { samples_ = std::vector<float>(); }

    /// Makes it empty but keeps the memory.
    void discard() { samples_.clear(); }
    void clear();

    float* data() { return samples_.data(); }
    uint32_t length() const { return static_cast<uint32_t>(samples_.size()); }

private:
    std::vector<float> samples_;
};

/// The tapped delay line of one speaker's reflections.
class CEarlyRefCircularBuffer : public CEarlyRefBuffer {
public:
    /// Makes room for delays of up to `frames`.
    bool Allocate(uint32_t frames);

    /// After Allocate().
    void setTaps(const ReflectionDelays& delays, const ReflectionGains& gains);

    /// Adds the reflections that arrive during the next `n` samples, and stores `in` for later ones.
    /// A line without memory is silent.
    void addReflections(float* left, float* right, const float* in, uint32_t n);

private:
    void addTap(float* out, size_t tap, uint32_t n);
    void write(const float* in, uint32_t n);

    uint32_t writePos_ = 0;
    ReflectionDelays delay_{};
    ReflectionGains gain_{};
};

/// The all-pass (g + z^-D) / (1 + g z^-D) on every channel of an interleaved signal.
class CInterleavedAllpass {
public:
    /// A negative delay counts as 0.
    void SetGainAndDelay(float gain, int32_t delayFrames);

    /// Sizes the memory for the present delay and this many channels, which Process() otherwise does.
    bool Reserve(uint16_t channels);
    void Clear();

    /// Without memory the signal passes unchanged.
    void Process(float* samples, uint32_t frames, uint16_t channels);

private:
    float gain_ = 0;
    uint32_t delayFrames_ = 0;
    CEarlyRefBuffer ring_;
    size_t cursor_ = 0;
};

}  // namespace qvapo
