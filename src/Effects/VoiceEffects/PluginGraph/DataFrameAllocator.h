#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Effects/VoiceEffects/PluginGraph/AnalysisWindow.h"
#include "Effects/VoiceEffects/PluginGraph/PortFormat.h"
#include "Effects/VoiceEffects/PluginGraph/RealFft.h"

namespace qvapo {

class CAudioOutputPort;

/// What travels from an output port to its inputs: buffers of equal size, each aligned to 16 bytes.
class CDataFrame {
public:
    CDataFrame(uint16_t channels, uint32_t capacity);
    CDataFrame(const CDataFrame&) = delete;
    CDataFrame& operator=(const CDataFrame&) = delete;

    uint32_t capacity() const { return capacity_; }
    uint16_t channelCount() const { return static_cast<uint16_t>(channels_.size()); }
    float* channel(size_t index) const { return channels_[index]; }
    std::span<float* const> channels() const { return channels_; }

    /// Where a channel starts in a frame of that domain.
    float* channelData(Domain domain, uint16_t index) const {
        return domain == Domain::Time ? channels_[0] + index : channels_[index];
    }

    /// A value per bin; empty until the frame has served a format that wants it.
    std::span<float> halfSpectrum() { return halfSpectrum_; }

    /// The port that was given the frame last.
    const CAudioOutputPort* owner() const { return owner_; }

    std::array<float, 2> timeStamps{};  ///< -1 in a frame fresh from the pool

private:
    friend class CDataFrameAllocator;

    void equipFor(const PortFormat& format);

    uint32_t capacity_;
    std::vector<float> storage_;
    std::vector<float*> channels_;
    std::vector<float> halfSpectrum_;
    bool inUse_ = false;
    const CAudioOutputPort* owner_ = nullptr;
};

/// The frames, windows and twiddle tables of one graph. It allocates only what it does not have yet, and
/// never shrinks by itself. For the thread that drives the graph.
class CDataFrameAllocator {
public:
    static constexpr uint16_t kNoFrame = 0xFFFF;

    /// Hands out a frame for the format, and returns its place in the pool. Null and kNoFrame for a format
    /// without size.
    uint16_t AllocFrame(CDataFrame*& frame, const PortFormat& format, const CAudioOutputPort* owner);
    void FreeFrame(CDataFrame* frame);

    CDataFrame& CreateFrame(uint16_t channels, uint32_t capacity);
    void PurgeFreeFrames();
    size_t frameCount() const { return frames_.size(); }

    /// Sees to it that `count` ports of this format can hold frames at once without an allocation.
    void reserveFrames(const PortFormat& format, size_t count);

    /// The index of a window, which stays valid as long as the pool.
    uint16_t GetWindow(uint32_t length, WindowType type);

    /// Null and None for an index without a window.
    const float* GetWindowData(uint16_t index) const;
    WindowType GetWindowType(uint16_t index) const;

    Twiddles GetSineTable(uint32_t length);

private:
    size_t findFreeFrame(uint16_t channels, uint32_t size) const;

    std::vector<std::unique_ptr<CDataFrame>> frames_;
    std::vector<CAnalysisWindow> windows_;
    std::vector<CCosineSineTable> sineTables_;
};

}  // namespace qvapo
