/*
 * Keeps the sample buffers, analysis windows and twiddle tables of one graph for reuse.
 * AllocFrame() looks for a free frame that is large enough, appends a new one if there is none,
 * and marks it as in use; FreeFrame() only takes the mark away, so the memory stays until
 * PurgeFreeFrames(). Windows and twiddle tables are built at the first request and found again by
 * length, windows also by type.
 */
#include "Effects/VoiceEffects/PluginGraph/DataFrameAllocator.h"

#include <algorithm>
#include <compare>
#include <utility>

namespace qvapo {
namespace {

constexpr size_t kAlignmentFloats = 4;

}  // namespace

CDataFrame::CDataFrame(uint16_t channels, uint32_t capacity) : capacity_(capacity) {
    if (channels == 0)
        return;
    // The stride rounds the capacity up to whole groups of four floats, so that each channel
    // starts aligned once the first does: 513 gives 516. The four extra floats in the storage
    // leave std::align() room to move the start forward.
    const size_t stride = (capacity + kAlignmentFloats - 1) / kAlignmentFloats * kAlignmentFloats;
    storage_.resize(channels * stride + kAlignmentFloats);
    void* first = storage_.data();
    size_t bytes = storage_.size() * sizeof(float);
    std::align(kAlignmentFloats * sizeof(float), sizeof(float), first, bytes);
    for (size_t c = 0; c < channels; ++c)
        channels_.push_back(static_cast<float*>(first) + c * stride);
}

void CDataFrame::equipFor(const PortFormat& format) {
    // The size follows the frame's capacity and not the format, so a later call finds it right and
    // allocates nothing: 1024 gives 513 values.
    if (format.wantsHalfSpectrum)
        halfSpectrum_.resize(capacity_ / 2 + 1);
}

uint16_t CDataFrameAllocator::AllocFrame(CDataFrame*& frame, const PortFormat& format,
                                         const CAudioOutputPort* owner) {
    frame = nullptr;
    if (format.bufferSize() == 0 || format.bufferCount() == 0)
        return kNoFrame;

    const size_t index = findFreeFrame(format.bufferCount(), format.bufferSize());
    // An index equal to the pool's size means that nothing fits, and it is also the place where
    // CreateFrame() appends the new frame.
    if (index == frames_.size())
        CreateFrame(format.bufferCount(), format.bufferSize());
    frames_[index]->equipFor(format);
    frame = frames_[index].get();
    frame->inUse_ = true;
    frame->owner_ = owner;
    frame->timeStamps.fill(-1);
    return static_cast<uint16_t>(index);
}

size_t CDataFrameAllocator::findFreeFrame(uint16_t channels, uint32_t size) const {
    // How a frame's capacity and channel count may compare with the request, the closest fit first.
    using Order = std::strong_ordering;
    constexpr std::array kFits{std::pair{Order::equal, Order::equal}, std::pair{Order::greater, Order::equal},
                               std::pair{Order::greater, Order::greater}};
    // Equal capacity with more channels is no fit: for 2 channels of 512, a free frame of 4 by 512
    // is passed over, while 2 or 4 by 1024 will do. Within one kind of fit the lowest index wins,
    // not the smallest capacity.
    for (const auto& fit : kFits) {
        for (size_t i = 0; i < frames_.size(); ++i) {
            const CDataFrame& frame = *frames_[i];
            if (!frame.inUse_ &&
                std::pair{frame.capacity() <=> size, frame.channelCount() <=> channels} == fit)
                return i;
        }
    }
    return frames_.size();
}

void CDataFrameAllocator::FreeFrame(CDataFrame* frame) {
    if (frame)
        frame->inUse_ = false;
}

CDataFrame& CDataFrameAllocator::CreateFrame(uint16_t channels, uint32_t capacity) {
    return *frames_.emplace_back(std::make_unique<CDataFrame>(channels, capacity));
}

void CDataFrameAllocator::PurgeFreeFrames() {
    // The frames left behind close the gaps, so an index from AllocFrame() may no longer match.
    // Pointers to frames in use stay valid, since the pool moves only the unique_ptr.
    std::erase_if(frames_, [](const auto& frame) { return !frame->inUse_; });
}

// An exact fit is always preferred, so these are the only frames that such ports will get.
void CDataFrameAllocator::reserveFrames(const PortFormat& format, size_t count) {
    // Frames in use count as well: with two exact fits, busy or not, a count of 3 adds one.
    size_t ready = 0;
    for (const auto& frame : frames_) {
        if (frame->capacity() == format.bufferSize() && frame->channelCount() == format.bufferCount()) {
            frame->equipFor(format);
            ++ready;
        }
    }
    for (; ready < count; ++ready)
        CreateFrame(format.bufferCount(), format.bufferSize()).equipFor(format);
}

uint16_t CDataFrameAllocator::GetWindow(uint32_t length, WindowType type) {
    const auto matches = [=](const CAnalysisWindow& window) {
        return window.values().size() == length && window.type() == type;
    };
    const size_t index = std::ranges::find_if(windows_, matches) - windows_.begin();
    if (index == windows_.size())
        windows_.emplace_back(length, type);
    return static_cast<uint16_t>(index);
}

const float* CDataFrameAllocator::GetWindowData(uint16_t index) const {
    return index < windows_.size() ? windows_[index].values().data() : nullptr;
}

WindowType CDataFrameAllocator::GetWindowType(uint16_t index) const {
    return index < windows_.size() ? windows_[index].type() : WindowType::None;
}

Twiddles CDataFrameAllocator::GetSineTable(uint32_t length) {
    const auto found = std::ranges::find(sineTables_, length, &CCosineSineTable::length);
    return (found != sineTables_.end() ? *found : sineTables_.emplace_back(length)).twiddles();
}

}  // namespace qvapo
