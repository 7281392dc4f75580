#include "DSP/Primitives/SampleRingBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace qvapo {
namespace {

/// A signed integer sample of `Bits` bits, `FractionBits` of them below the value 1.0.
template <int Bits, int FractionBits>
struct FixedPoint {
    static constexpr float kOne = static_cast<float>(int64_t{1} << FractionBits);
    static constexpr int64_t kLimit = int64_t{1} << (Bits - 1);

    static float toFloat(int32_t value) { return static_cast<float>(value) / kOne; }

    static int32_t fromFloat(float sample) {
        const float scaled = sample * kOne;
        if (std::abs(scaled) < static_cast<float>(kLimit))
            return static_cast<int32_t>(scaled);
        return std::isnan(scaled) ? 0 : static_cast<int32_t>(scaled > 0.0f ? kLimit - 1 : -kLimit);
    }
};

using Int8 = FixedPoint<8, 7>;
using Int16 = FixedPoint<16, 15>;
using Int24 = FixedPoint<24, 23>;
using Int32 = FixedPoint<32, 30>;

constexpr int32_t kUInt8Zero = 128;
constexpr size_t kInt24Bytes = 3;

/// Calls `visit(sample, i)` for each frame; i runs on across the wrap.
template <class Visit>
void forEachFrame(const RingSpans& spans, Visit visit) {
    const size_t wrap = spans.first.size();
    for (size_t i = 0; i < wrap; ++i)
        visit(spans.first[i], i);
    for (size_t i = 0; i < spans.second.size(); ++i)
        visit(spans.second[i], wrap + i);
}

/// The same with `visit(sample, i, weight)`. The test for a table stays outside the loops.
template <class Visit>
void forEachFrame(const RingSpans& spans, const float* weights, Visit visit) {
    if (weights)
        forEachFrame(spans, [=](float& sample, size_t i) { visit(sample, i, weights[i]); });
    else
        forEachFrame(spans, [=](float& sample, size_t i) { visit(sample, i, 1.0f); });
}

size_t framesIn(const RingSpans& spans) { return spans.first.size() + spans.second.size(); }

/// Calls `merge(target, source * weight * gain)` for each frame that both runs have.
template <class Merge>
void transfer(const RingSpans& to, const RingSpans& from, const float* weights, float gain, Merge merge) {
    const size_t wrap = from.first.size();
    const size_t frames = framesIn(from);
    forEachFrame(to, [&](float& target, size_t i) {
        if (i < frames)
            merge(target,
                  (i < wrap ? from.first[i] : from.second[i - wrap]) * (weights ? weights[i] : 1.0f) * gain);
    });
}

template <class Coefficient>
float dot(const RingSpans& spans, Coefficient coefficient) {
    double sum = 0.0;
    forEachFrame(spans, [&](float sample, size_t i) { sum += static_cast<double>(sample) * coefficient(i); });
    return static_cast<float>(sum);
}

void silence(const RingSpans& spans) {
    std::ranges::fill(spans.first, 0.0f);
    std::ranges::fill(spans.second, 0.0f);
}

/// The smallest `position(reader)` among reader 0 and the active ones.
template <class Position>
int64_t hindmost(const std::vector<RingCursor>& readers, Position position) {
    int64_t least = position(readers.front());
    for (const RingCursor& reader : readers)
        if (reader.active)
            least = std::min(least, position(reader));
    return least;
}

}  // namespace

CSampleRingBuffer::CSampleRingBuffer(uint16_t readerCount) : readers_(std::max<size_t>(readerCount, 1)) {}

void CSampleRingBuffer::Resize(uint16_t channels, uint32_t frames) {
    if (channels <= allocatedChannels_ && frames <= static_cast<uint32_t>(capacity_)) {
        channels_ = channels;
        return;
    }
    // No larger than a 32-bit process could address, which also keeps every index within int32.
    constexpr uint64_t kMaxSamples = std::numeric_limits<int32_t>::max() / sizeof(float);
    const uint64_t sampleCount = uint64_t{channels} * frames;
    samples_.reset();
    if (channels != 0 && sampleCount <= kMaxSamples)
        samples_.reset(new (std::nothrow) float[static_cast<size_t>(sampleCount)]());
    capacity_ = samples_ ? static_cast<int32_t>(frames) : 0;
    channels_ = allocatedChannels_ = samples_ ? channels : 0;
    Reset();
}

void CSampleRingBuffer::Reset() {
    const auto rewind = [](RingCursor& cursor) { cursor.total = cursor.index = 0; };
    rewind(writer_);
    std::ranges::for_each(readers_, rewind);
}

void CSampleRingBuffer::Clear() {
    Reset();
    Silence();
}

void CSampleRingBuffer::Silence() { std::fill(GetChannelBuffer(0), GetChannelBuffer(channels_), 0.0f); }

void CSampleRingBuffer::setReaderMargins(int32_t reserve, int32_t keepBehind) {
    reader().reserve = reserve;
    reader().keepBehind = keepBehind;
}

int64_t CSampleRingBuffer::wrapped(int64_t index) const {
    index %= capacity_;
    return index < 0 ? index + capacity_ : index;
}

int32_t CSampleRingBuffer::seek(RingCursor& cursor, int64_t position) const {
    const auto distance =
        static_cast<int32_t>(static_cast<uint32_t>(position) - static_cast<uint32_t>(cursor.total));
    advance(cursor, distance);
    return distance;
}

int32_t CSampleRingBuffer::GetReadableFrames() const {
    return static_cast<int32_t>(writer_.total - reader().total - reader().reserve);
}

int32_t CSampleRingBuffer::GetFreeFrames() const {
    return static_cast<int32_t>(capacity_ - (writer_.total - reader().total));
}

int32_t CSampleRingBuffer::GetMaxUnreadFrames() const {
    return static_cast<int32_t>(writer_.total -
                                hindmost(readers_, [](const RingCursor& r) { return r.total; }));
}

int32_t CSampleRingBuffer::GetFreeFramesAllReaders() const {
    const int64_t oldestNeeded =
        hindmost(readers_, [](const RingCursor& r) { return r.total - r.keepBehind; });
    return static_cast<int32_t>(capacity_ - (writer_.total - oldestNeeded));
}

RingSpans CSampleRingBuffer::spansFrom(int32_t index, int32_t count) const {
    count = std::clamp(count, 0, capacity_);
    const int32_t beforeWrap = std::min(capacity_ - index, count);
    float* const buffer = selectedBuffer();
    return {{buffer + index, static_cast<size_t>(beforeWrap)},
            {buffer, static_cast<size_t>(count - beforeWrap)}};
}

RingSpans CSampleRingBuffer::GetHistorySpans(int32_t count) const {
    count = std::clamp(count, 0, capacity_);
    if (count == 0)
        return {};
    const auto endingAt = [buffer = selectedBuffer()](int32_t end, int32_t frames) {
        return std::span(buffer + end - frames, buffer + end);
    };
    const int32_t end = reader().index + 1;
    const int32_t beforeWrap = std::min(end, count);
    return {endingAt(end, beforeWrap), endingAt(capacity_, count - beforeWrap)};
}

void CSampleRingBuffer::ClearAhead(int32_t count) { silence(GetReadSpans(count)); }

void CSampleRingBuffer::ClearAheadOfWrite(int32_t count) { silence(GetWriteSpans(count)); }

void CSampleRingBuffer::ReadChannelToInterleaved(float* dst, int32_t count, size_t stride, float gain) const {
    ReadChannelToInterleavedWeighted(dst, count, stride, nullptr, gain);
}

void CSampleRingBuffer::ReadChannelToInterleavedWeighted(float* dst, int32_t count, size_t stride,
                                                         const float* weights, float gain) const {
    forEachFrame(GetReadSpans(count), weights,
                 [=](float x, size_t i, float w) { dst[i * stride] = x * w * gain; });
}

void CSampleRingBuffer::AddChannelToInterleaved(float* dst, int32_t count, size_t stride, float gain) const {
    AddChannelToInterleavedWeighted(dst, count, stride, nullptr, gain);
}

void CSampleRingBuffer::AddChannelToInterleavedWeighted(float* dst, int32_t count, size_t stride,
                                                        const float* weights, float gain) const {
    forEachFrame(GetReadSpans(count), weights,
                 [=](float x, size_t i, float w) { dst[i * stride] += x * w * gain; });
}

void CSampleRingBuffer::ReadChannelToInt16(int16_t* dst, int32_t count, size_t stride,
                                           const float* weights) const {
    forEachFrame(GetReadSpans(count), weights, [=](float x, size_t i, float w) {
        dst[i * stride] = static_cast<int16_t>(Int16::fromFloat(x * w));
    });
}

void CSampleRingBuffer::ReadChannelToInt24(uint8_t* dst, int32_t count, size_t stride) const {
    forEachFrame(GetReadSpans(count), [=](float x, size_t i) {
        const int32_t value = Int24::fromFloat(x);
        for (size_t byte = 0; byte < kInt24Bytes; ++byte)
            dst[i * stride * kInt24Bytes + byte] = static_cast<uint8_t>(value >> (8 * byte));
    });
}

void CSampleRingBuffer::ReadChannelToInt32(int32_t* dst, int32_t count, size_t stride,
                                           const float* weights) const {
    forEachFrame(GetReadSpans(count), weights,
                 [=](float x, size_t i, float w) { dst[i * stride] = Int32::fromFloat(x * w); });
}

void CSampleRingBuffer::ReadChannelToUInt8(uint8_t* dst, int32_t count, size_t stride) const {
    forEachFrame(GetReadSpans(count), [=](float x, size_t i) {
        dst[i * stride] = static_cast<uint8_t>(Int8::fromFloat(x) + kUInt8Zero);
    });
}

void CSampleRingBuffer::AddChannelToInt16(int16_t* dst, int32_t count, size_t stride,
                                          const float* weights) const {
    forEachFrame(GetReadSpans(count), weights, [=](float x, size_t i, float w) {
        dst[i * stride] = static_cast<int16_t>(Int16::fromFloat(Int16::toFloat(dst[i * stride]) + x * w));
    });
}

float CSampleRingBuffer::DotForward(const float* coefs, int32_t count) const {
    return dot(GetReadSpans(count), [=](size_t i) { return coefs[i]; });
}

float CSampleRingBuffer::DotReversed(const float* coefs, int32_t count) const {
    return dot(GetReadSpans(count), [=](size_t i) { return coefs[static_cast<size_t>(count) - 1 - i]; });
}

void CSampleRingBuffer::WriteChannelFromInterleaved(const float* src, int32_t count, size_t stride,
                                                    float gain) {
    WriteChannelFromInterleavedWeighted(src, count, stride, nullptr, gain);
}

void CSampleRingBuffer::WriteChannelFromInterleavedWeighted(const float* src, int32_t count, size_t stride,
                                                            const float* weights, float gain) {
    forEachFrame(GetWriteSpans(count), weights,
                 [=](float& x, size_t i, float w) { x = src[i * stride] * w * gain; });
}

void CSampleRingBuffer::AddInterleavedToChannel(const float* src, int32_t count, size_t stride, float gain) {
    AddInterleavedToChannelWeighted(src, count, stride, nullptr, gain);
}

void CSampleRingBuffer::AddInterleavedToChannelWeighted(const float* src, int32_t count, size_t stride,
                                                        const float* weights, float gain) {
    forEachFrame(GetWriteSpans(count), weights,
                 [=](float& x, size_t i, float w) { x += src[i * stride] * w * gain; });
}

void CSampleRingBuffer::WriteChannelFromInt16(const int16_t* src, int32_t count, size_t stride,
                                              const float* weights) {
    forEachFrame(GetWriteSpans(count), weights,
                 [=](float& x, size_t i, float w) { x = Int16::toFloat(src[i * stride]) * w; });
}

void CSampleRingBuffer::WriteChannelFromInt24(const uint8_t* src, int32_t count, size_t stride) {
    forEachFrame(GetWriteSpans(count), [=](float& x, size_t i) {
        const uint8_t* bytes = src + i * stride * kInt24Bytes;
        x = Int24::toFloat(static_cast<int8_t>(bytes[2]) << 16 | bytes[1] << 8 | bytes[0]);
    });
}

void CSampleRingBuffer::WriteChannelFromInt32(const int32_t* src, int32_t count, size_t stride,
                                              const float* weights) {
    forEachFrame(GetWriteSpans(count), weights,
                 [=](float& x, size_t i, float w) { x = Int32::toFloat(src[i * stride]) * w; });
}

void CSampleRingBuffer::WriteChannelFromUInt8(const uint8_t* src, int32_t count, size_t stride) {
    forEachFrame(GetWriteSpans(count),
                 [=](float& x, size_t i) { x = Int8::toFloat(src[i * stride] - kUInt8Zero); });
}

void CSampleRingBuffer::AddInt16ToChannel(const int16_t* src, int32_t count, size_t stride,
                                          const float* weights) {
    forEachFrame(GetWriteSpans(count), weights,
                 [=](float& x, size_t i, float w) { x += Int16::toFloat(src[i * stride]) * w; });
}

void CSampleRingBuffer::CopyReadableTo(CSampleRingBuffer& other, int32_t count, float gain) const {
    other.FillFrom(*this, count, gain);
}

void CSampleRingBuffer::CopyReadableToWeighted(CSampleRingBuffer& other, int32_t count, const float* weights,
                                               float gain) const {
    other.FillFromWeighted(*this, count, weights, gain);
}

void CSampleRingBuffer::AddReadableTo(CSampleRingBuffer& other, int32_t count, const float* weights,
                                      float gain) const {
    other.AddFrom(*this, count, weights, gain);
}

void CSampleRingBuffer::FillFrom(const CSampleRingBuffer& other, int32_t count, float gain) {
    FillFromWeighted(other, count, nullptr, gain);
}

void CSampleRingBuffer::FillFromWeighted(const CSampleRingBuffer& other, int32_t count, const float* weights,
                                         float gain) {
    transfer(GetWriteSpans(count), other.GetReadSpans(count), weights, gain,
             [](float& to, float x) { to = x; });
}

void CSampleRingBuffer::AddFrom(const CSampleRingBuffer& other, int32_t count, const float* weights,
                                float gain) {
    transfer(GetWriteSpans(count), other.GetReadSpans(count), weights, gain,
             [](float& to, float x) { to += x; });
}

}  // namespace qvapo
