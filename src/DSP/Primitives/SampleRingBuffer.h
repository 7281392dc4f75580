#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qvapo {

struct RingCursor {
    int32_t index = 0;       ///< position in the ring
    int64_t total = 0;       ///< frames moved since the last reset
    bool active = true;      ///< the counts over all readers ignore an inactive one, except reader 0
    int32_t reserve = 0;     ///< frames that do not count as readable
    int32_t keepBehind = 0;  ///< frames behind a reader that do not count as free
};

/// A run of frames, cut where the ring wraps. `second` is empty if it does not.
struct RingSpans {
    std::span<float> first;
    std::span<float> second;
};

/// A circular store of float samples: one buffer per channel, one writer and any number of readers, whose
/// positions all channels share.
///
/// A block operation works on the selected channel, from the selected reader or from the writer on, and moves
/// no cursor: the caller handles each channel in turn and then advances. It takes no more frames than the
/// capacity and does not look at the fill level. The other buffer has one sample per frame, `stride` samples
/// apart. `weights` has one factor per frame, and null stands for all ones.
///
/// There is no lock. Only the constructor and Resize() allocate.
class CSampleRingBuffer {
public:
    /// The ring has no room until Resize(). There is always at least one reader.
    explicit CSampleRingBuffer(uint16_t readerCount = 1);

    /// If both fit what is allocated, only the channel count changes: capacity, samples and cursors stay.
    /// Otherwise the ring starts anew, silent; without enough memory, it is left with no room.
    void Resize(uint16_t channels, uint32_t frames);

    /// Rewinds every cursor; Clear() also silences the channels in use, and Silence() does only that.
    void Reset();
    void Clear();
    void Silence();

    int32_t capacity() const { return capacity_; }
    uint16_t channels() const { return channels_; }

    void SelectChannel(uint16_t channel) { selectedChannel_ = channel; }
    void SelectReader(uint16_t index) { selectedReader_ = index; }
    void SetReaderActive(bool active) { reader().active = active; }
    bool IsReaderActive() const { return reader().active; }
    void setReaderMargins(int32_t reserve, int32_t keepBehind);

    float* GetChannelBuffer(uint16_t channel) const {
        return samples_.get() + static_cast<size_t>(channel) * static_cast<size_t>(capacity_);
    }

    // ---- Cursors. Counts may be negative; nothing moves while the ring has no room.

    void AdvanceRead(int32_t count) { advance(reader(), count); }
    void AdvanceWrite(int32_t count) { advance(writer_, count); }

    /// Go to a total since the last reset, and return the distance to it.
    int32_t SeekRead(int64_t position) { return seek(reader(), position); }
    int32_t SeekWrite(int64_t position) { return seek(writer_, position); }

    /// For the selected reader. The readable count is negative while it is ahead of the writer.
    int32_t GetReadableFrames() const;
    int32_t GetFreeFrames() const;

    /// For the slowest reader.
    int32_t GetMaxUnreadFrames() const;
    int32_t GetFreeFramesAllReaders() const;

    // ---- Direct access

    float ReadSample() const { return capacity_ != 0 ? selectedBuffer()[reader().index] : 0.0f; }
    void WriteSample(float value) {
        if (capacity_ != 0)
            selectedBuffer()[writer_.index] = value;
    }

    RingSpans GetReadSpans(int32_t count) const { return spansFrom(reader().index, count); }
    RingSpans GetWriteSpans(int32_t count) const { return spansFrom(writer_.index, count); }

    /// Backwards from the reader: `first` ends with the reader's frame, `second` with the ring's last one.
    RingSpans GetHistorySpans(int32_t count) const;

    /// Silence `count` frames from the reader, or from the writer.
    void ClearAhead(int32_t count);
    void ClearAheadOfWrite(int32_t count);

    // ---- Reading. Integers are truncated towards zero and saturate, and NaN becomes 0. In int32, 1.0 is
    // 2^30; a 24-bit sample is three bytes, lowest first.

    void ReadChannelToInterleaved(float* dst, int32_t count, size_t stride, float gain) const;
    void ReadChannelToInterleavedWeighted(float* dst, int32_t count, size_t stride, const float* weights,
                                          float gain) const;
    void AddChannelToInterleaved(float* dst, int32_t count, size_t stride, float gain) const;
    void AddChannelToInterleavedWeighted(float* dst, int32_t count, size_t stride, const float* weights,
                                         float gain) const;
    void ReadChannelToInt16(int16_t* dst, int32_t count, size_t stride, const float* weights) const;
    void ReadChannelToInt24(uint8_t* dst, int32_t count, size_t stride) const;
    void ReadChannelToInt32(int32_t* dst, int32_t count, size_t stride, const float* weights) const;
    void ReadChannelToUInt8(uint8_t* dst, int32_t count, size_t stride) const;
    void AddChannelToInt16(int16_t* dst, int32_t count, size_t stride, const float* weights) const;

    /// The sum of the frames from the reader on, times `coefs` from first to last, or from last to first.
    float DotForward(const float* coefs, int32_t count) const;
    float DotReversed(const float* coefs, int32_t count) const;

    // ---- Writing

    void WriteChannelFromInterleaved(const float* src, int32_t count, size_t stride, float gain);
    void WriteChannelFromInterleavedWeighted(const float* src, int32_t count, size_t stride,
                                             const float* weights, float gain);
    void AddInterleavedToChannel(const float* src, int32_t count, size_t stride, float gain);
    void AddInterleavedToChannelWeighted(const float* src, int32_t count, size_t stride, const float* weights,
                                         float gain);
    void WriteChannelFromInt16(const int16_t* src, int32_t count, size_t stride, const float* weights);
    void WriteChannelFromInt24(const uint8_t* src, int32_t count, size_t stride);
    void WriteChannelFromInt32(const int32_t* src, int32_t count, size_t stride, const float* weights);
    void WriteChannelFromUInt8(const uint8_t* src, int32_t count, size_t stride);
    void AddInt16ToChannel(const int16_t* src, int32_t count, size_t stride, const float* weights);

    // ---- From one ring's reader to another's writer, each in its own selected channel

    void CopyReadableTo(CSampleRingBuffer& other, int32_t count, float gain) const;
    void CopyReadableToWeighted(CSampleRingBuffer& other, int32_t count, const float* weights,
                                float gain) const;
    void AddReadableTo(CSampleRingBuffer& other, int32_t count, const float* weights, float gain) const;
    void FillFrom(const CSampleRingBuffer& other, int32_t count, float gain);
    void FillFromWeighted(const CSampleRingBuffer& other, int32_t count, const float* weights, float gain);
    void AddFrom(const CSampleRingBuffer& other, int32_t count, const float* weights, float gain);

private:
    RingCursor& reader() { return readers_[selectedReader_]; }
    const RingCursor& reader() const { return readers_[selectedReader_]; }
    float* selectedBuffer() const { return GetChannelBuffer(selectedChannel_); }

    void advance(RingCursor& cursor, int32_t count) const {
        if (capacity_ == 0)
            return;
        cursor.total += count;
        const int64_t index = int64_t{cursor.index} + count;
        cursor.index = static_cast<int32_t>(index >= 0 && index < capacity_ ? index : wrapped(index));
    }
    int64_t wrapped(int64_t index) const;
    int32_t seek(RingCursor& cursor, int64_t position) const;
    RingSpans spansFrom(int32_t index, int32_t count) const;

    std::unique_ptr<float[]> samples_;  // channel after channel
    int32_t capacity_ = 0;
    uint16_t channels_ = 0;
    uint16_t allocatedChannels_ = 0;
    RingCursor writer_;
    std::vector<RingCursor> readers_;
    uint16_t selectedReader_ = 0;
    uint16_t selectedChannel_ = 0;
};

}  // namespace qvapo
