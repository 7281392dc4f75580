#pragma once

#include <atomic>

#include "Effects/VoiceCapture/Aec/ReferenceQueue.h"
#include "Platform/Windows.h"

namespace qvapo {

/// The process's queue from render taps (CAECRefEfxMod) to a capture-side reader: a second road for the
/// echo reference, beside the loopback capture. It stays stopped until somebody gives it an output rate,
/// which the echo canceller does not.
///
/// Any thread. Writing to a stopped queue takes no lock; writing to a running one does, since the taps
/// of other chains may be configuring it. Whatever sets it up may throw std::bad_alloc.
class AecReferenceFifo {
public:
    static AecReferenceFifo& GetInstance();

    /// A queue that is running starts afresh.
    void Configure(uint32_t channels, uint32_t channelMask, uint16_t bitsPerSample, uint32_t inputRate);

    /// Takes effect when the converter is next built.
    void SetOutputRate(uint32_t rate);

    uint32_t GetInputRate() const;
    uint32_t GetOutputRate() const;

    /// These two do nothing unless the format and the output rate are known.
    void Start();
    void CreateConverters();

    /// Frees the queue's memory.
    void Stop();

    /// Empties the queue, and has it take frames even if it was stopped.
    void Reset();

    /// E_INVALIDARG for fewer pointers than the queue has channels, or for frames of more channels.
    HRESULT WritePlanar(std::span<const float* const> channels, uint32_t frames);
    HRESULT WriteInterleaved(const float* samples, uint32_t channels, uint32_t frames);

    /// Converts what has been written; both writers end with this.
    void Convert();

    /// As ReferenceQueue::read(); false while the queue is stopped.
    bool Read(std::span<float* const> channels, uint32_t frames, uint32_t delayMs) {
        return running_ && queue_.read(channels, frames, delayMs);
    }

    size_t queuedFrames() const { return queue_.queuedFrames(); }

private:
    bool isComplete() const;
    void reserveInput();

    mutable std::mutex mutex_;  ///< for all but the reader's side of the queue
    ReferenceFormat format_;
    uint32_t outputRate_ = 0;
    ReferenceQueue queue_;
    std::atomic<bool> running_{false};
};

}  // namespace qvapo
