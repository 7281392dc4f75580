#pragma once

#include <array>
#include <mutex>
#include <span>
#include <vector>

#include "DSP/LumoDSP/VoiceCapture/AsrcChain.h"
#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/SampleRingBuffer.h"

namespace qvapo {

/// Frames of several channels, oldest first. When it is full, the oldest make room. Only the constructor
/// allocates.
class FrameFifo {
public:
    FrameFifo() = default;

    /// Throws std::bad_alloc.
    FrameFifo(size_t channels, size_t capacity);

    size_t channels() const { return ring_.channels(); }
    size_t size() const { return size_; }

    /// A channel's samples lie `stride` apart. One that is missing or null is silent.
    void push(std::span<const float* const> channels, size_t stride, size_t frames);

    /// The same for frames that come from another stream, on their way to filters that would hold a NaN or
    /// an overflow for good: a sample that is not finite is kept as 0, one beyond the bound as the bound.
    void pushBounded(std::span<const float* const> channels, size_t stride, size_t frames);

    /// Copies frames that are there, from the `skipped`th on, and leaves them in place.
    void peek(std::span<float* const> channels, size_t skipped, size_t frames);

    /// Removes the oldest frames, or all if there are fewer.
    void drop(size_t frames);

private:
    template <class Copy>
    void write(std::span<const float* const> channels, size_t stride, size_t frames, Copy copy);

    CSampleRingBuffer ring_;
    size_t size_ = 0;
};

/// What a loudspeaker stream consists of.
struct ReferenceFormat {
    uint32_t channels = 0;
    uint32_t channelMask = 0;
    uint16_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
};

/// Carries what the loudspeakers play to an echo canceller: converts it to the canceller's rate, and keeps
/// up to a second of its first eight channels.
///
/// One thread sets it up and writes, another reads. They share a lock, which neither holds for longer
/// than a copy. Only setting up allocates or frees memory.
class ReferenceQueue {
public:
    // ---- Setting up; both may throw std::bad_alloc

    /// Starts afresh, without a converter. An empty format frees everything.
    void setInputFormat(const ReferenceFormat& format);

    /// Builds the converter and starts the output afresh. Between rates that it cannot convert, nothing
    /// ever comes out.
    void setOutputRate(uint32_t rate);

    // ---- Writing: frames gather until convert()

    size_t channels() const { return input_.channels(); }

    void appendPlanar(std::span<const float* const> channels, size_t frames) {
        input_.pushBounded(channels, 1, frames);
    }
    void appendInterleaved(const float* samples, size_t channels, size_t frames);
    void appendSilence(size_t frames) { input_.push({}, 1, frames); }
    void discardInput() { input_.drop(input_.size()); }

    /// Does nothing without a converter.
    void convert();

    // ---- Reading

    /// The next block, which starts `delayMs` after the oldest frame. False, with the block undefined,
    /// until a quarter of a block more than that has gathered, which is the margin for jitter. Later, a
    /// block that is not there is silence, and its frames are skipped once they come; the third such
    /// block in a row is false too.
    bool read(std::span<float* const> channels, size_t frames, uint32_t delayMs);

    /// Discards the output, so that it has to gather again.
    void flush();

    size_t queuedFrames() const;

private:
    static constexpr size_t kPieceFrames = 512;

    // The writer's.
    ReferenceFormat format_;
    FrameFifo input_;
    AsrcChain converter_;
    bool hasConverter_ = false;
    ChannelStore<kPieceFrames> piece_{};

    mutable std::mutex mutex_;
    FrameFifo output_;
    uint32_t outputRate_ = 0;
    bool priming_ = true;
    size_t primingFrames_ = 0;  ///< the first block's length
    size_t shortage_ = 0;       ///< frames for which silence has stood in
};

}  // namespace qvapo
