#pragma once

#include <algorithm>
#include <cstdint>

#include "DSP/Primitives/Kernels.h"
#include "Effects/VoiceEffects/Reverb/Crossfade.h"
#include "Effects/VoiceEffects/Reverb/ReverbMemory.h"

namespace qvapo {

/// A circular line in the network's memory. No delay and no block is longer than the line.
struct ReverbDelayLine {
    float* samples = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;  ///< where the next block goes

    ReverbDelayLine() = default;
    ReverbDelayLine(ReverbLayout& layout, uint32_t size) : samples(layout.take(size)), length(size) {}

    uint32_t before(uint32_t from, uint32_t delay) const {
        return from >= delay ? from - delay : from - delay + length;
    }
    uint32_t after(uint32_t from, uint32_t n) const {
        return from + n < length ? from + n : from + n - length;
    }

    /// Where the next block's samples find those that are `delay` older.
    uint32_t delayed(uint32_t delay) const { return before(position, delay); }

    /// The same for the block of n samples that was written last.
    uint32_t tap(uint32_t delay, uint32_t n) const { return before(delayed(n), delay); }

    void advance(uint32_t n) { position = after(position, n); }

    /// The position stays.
    void clear() const { dsp_buffer_clear(samples, length); }

    /// Calls visit(samples, done, count) for the one or two unbroken pieces of n samples from `from` on.
    template <class Visit>
    void forEachPiece(uint32_t from, uint32_t n, Visit visit) const {
        const uint32_t first = std::min(n, length - from);
        visit(samples + from, 0u, first);
        if (first < n)
            visit(samples, first, n - first);
    }
};

// Between a block and the n samples of a line from `from` (or `to`) on. The mixes add to their target.

void ReadDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, uint32_t n);
void MixFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, uint32_t n);
void ScaleFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, float gain, uint32_t n);
void MixScaledFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, float gain, uint32_t n);
void ScaleRampFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, GainLine gain,
                            uint32_t n);
void MixScaledRampFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, GainLine gain,
                                uint32_t n);

void WriteDelayLine(const ReverbDelayLine& line, uint32_t to, const float* in, uint32_t n);
void MixIntoDelayLine(const ReverbDelayLine& line, uint32_t to, const float* in, uint32_t n);
void ScaleIntoDelayLine(const ReverbDelayLine& line, uint32_t to, const float* in, float gain, uint32_t n);

}  // namespace qvapo
