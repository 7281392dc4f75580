#include "Effects/VoiceCapture/Aec/ReferenceQueue.h"

#include <algorithm>
#include <new>
#include <utility>

#include "DSP/Primitives/Kernels.h"
#include "Module/EfxBuffer.h"

namespace qvapo {
namespace {

constexpr size_t kShortBlocksTolerated = 2;

}  // namespace

FrameFifo::FrameFifo(size_t channels, size_t capacity) {
    if (channels == 0 || capacity == 0)
        return;
    ring_.Resize(static_cast<uint16_t>(channels), static_cast<uint32_t>(capacity));
    if (ring_.capacity() == 0)
        throw std::bad_alloc();
}

template <class Copy>
void FrameFifo::write(std::span<const float* const> channels, size_t stride, size_t frames, Copy copy) {
    const auto capacity = static_cast<size_t>(ring_.capacity());
    const size_t kept = std::min(frames, capacity);
    const auto count = static_cast<int32_t>(kept);
    if (size_ + kept > capacity)
        drop(size_ + kept - capacity);
    for (uint16_t c = 0; c < ring_.channels(); ++c) {
        ring_.SelectChannel(c);
        if (c < channels.size() && channels[c])
            copy(channels[c] + (frames - kept) * stride, count);
        else
            ring_.ClearAheadOfWrite(count);
    }
    ring_.AdvanceWrite(count);
    size_ += kept;
}

void FrameFifo::push(std::span<const float* const> channels, size_t stride, size_t frames) {
    write(channels, stride, frames, [&](const float* from, int32_t count) {
        ring_.WriteChannelFromInterleaved(from, count, stride, 1.0f);
    });
}

void FrameFifo::pushBounded(std::span<const float* const> channels, size_t stride, size_t frames) {
    write(channels, stride, frames, [&](const float* from, int32_t count) {
        const RingSpans spans = ring_.GetWriteSpans(count);
        for (const std::span<float> run : {spans.first, spans.second}) {
            for (float& sample : run) {
                sample = dsp_bounded_sample(*from);
                from += stride;
            }
        }
    });
}

void FrameFifo::peek(std::span<float* const> channels, size_t skipped, size_t frames) {
    ring_.AdvanceRead(static_cast<int32_t>(skipped));
    for (size_t c = 0; c < channels.size(); ++c) {
        ring_.SelectChannel(static_cast<uint16_t>(c));
        ring_.ReadChannelToInterleaved(channels[c], static_cast<int32_t>(frames), 1, 1.0f);
    }
    ring_.AdvanceRead(-static_cast<int32_t>(skipped));
}

void FrameFifo::drop(size_t frames) {
    frames = std::min(frames, size_);
    ring_.AdvanceRead(static_cast<int32_t>(frames));
    size_ -= frames;
}

void ReferenceQueue::setInputFormat(const ReferenceFormat& format) {
    input_ = FrameFifo(std::min<size_t>(format.channels, kChannelPositions), format.sampleRate);
    format_ = format;
    setOutputRate(0);
}

void ReferenceQueue::setOutputRate(uint32_t rate) {
    converter_ = {};
    hasConverter_ = false;
    if (channels() > 0 && converter_.Create(static_cast<uint32_t>(channels()), format_.channelMask,
                                            format_.bitsPerSample, format_.sampleRate, rate)) {
        converter_.Reset();
        converter_.Reserve(kPieceFrames);
    }
    FrameFifo output(channels(), rate);  // before the lock, so that the old memory is freed after it
    hasConverter_ = rate != 0;

    const std::lock_guard lock(mutex_);
    std::swap(output_, output);
    outputRate_ = rate;
    priming_ = true;
    primingFrames_ = 0;
    shortage_ = 0;
}

void ReferenceQueue::appendInterleaved(const float* samples, size_t channels, size_t frames) {
    std::array<const float*, kChannelPositions> starts{};
    for (size_t c = 0; c < std::min(channels, starts.size()); ++c)
        starts[c] = samples + c;
    input_.pushBounded(starts, channels, frames);
}

void ReferenceQueue::convert() {
    const ChannelSet buffers = pointersTo(piece_);
    const std::span<float* const> piece(buffers.data(), channels());

    while (hasConverter_ && input_.size() > 0) {
        const size_t taken = std::min(input_.size(), kPieceFrames);
        input_.peek(piece, 0, taken);
        input_.drop(taken);
        converter_.Process(taken, piece);
        while (const size_t ready = std::min(converter_.GetAvailable(), kPieceFrames)) {
            converter_.Read(ready, piece);
            const std::lock_guard lock(mutex_);
            output_.push(piece, 1, ready);
        }
    }
}

bool ReferenceQueue::read(std::span<float* const> channels, size_t frames, uint32_t delayMs) {
    const std::lock_guard lock(mutex_);
    if (output_.channels() == 0 || channels.size() > output_.channels())
        return false;
    const size_t skipped = outputRate_ * delayMs / 1000;
    if (priming_) {
        if (primingFrames_ == 0)
            primingFrames_ = frames;
        if (output_.size() <= primingFrames_ + primingFrames_ / 4 + skipped)
            return false;
        priming_ = false;
    }
    if (output_.size() >= shortage_)
        output_.drop(std::exchange(shortage_, 0));

    if (output_.size() < frames + skipped) {
        FillChannels(channels, static_cast<uint32_t>(frames), 0.0f);
        shortage_ += frames;
        return shortage_ < (kShortBlocksTolerated + 1) * frames;
    }
    output_.peek(channels, skipped, frames);
    output_.drop(frames);
    return true;
}

void ReferenceQueue::flush() {
    const std::lock_guard lock(mutex_);
    output_.drop(output_.size());
    shortage_ = 0;
    priming_ = true;
}

size_t ReferenceQueue::queuedFrames() const {
    const std::lock_guard lock(mutex_);
    return output_.size();
}

}  // namespace qvapo
