#pragma once

#include <cstdint>
#include <vector>

#include "Effects/VoiceEffects/PluginGraph/DataFrameAllocator.h"

// The edges of the plug-in graph. An output port holds at most one frame, publishes it to all its inputs at
// once, and returns it to the pool when the last of them has consumed it. An input has at most one output.
// For the thread that drives the graph.

namespace qvapo {

class CAudioPlugin;
class CSampleRingBuffer;

/// What both kinds of port have.
class CAudioPort {
public:
    CAudioPort(CAudioPlugin& owner, uint16_t index, Domain domain)
        : owner_(owner), bit_(static_cast<uint16_t>(1u << index % 16)), format_(domain) {}
    CAudioPort(const CAudioPort&) = delete;
    CAudioPort& operator=(const CAudioPort&) = delete;

    CAudioPlugin& owner() const { return owner_; }
    Domain domain() const { return format_.domain; }
    PortFormat& format() { return format_; }
    const PortFormat& format() const { return format_; }

    /// The port's bit in its owner's masks of changes.
    uint16_t bit() const { return bit_; }

    /// The samples that have passed since the last reset.
    uint32_t position() const { return position_; }
    void rewind() { position_ = 0; }

protected:
    ~CAudioPort() = default;

    CAudioPlugin& owner_;
    uint16_t bit_;
    PortFormat format_;
    uint32_t position_ = 0;
};

class CAudioInputPort final : public CAudioPort {
public:
    using CAudioPort::CAudioPort;
    ~CAudioInputPort() { Detach(nullptr); }

    /// Takes over the format of the connected output, and tells the owner if anything has changed.
    PluginStatus UpdateFormat();

    PluginStatus GetFrame(CDataFrame*& frame) const;

    /// Null without a connection or a frame.
    CDataFrame* frame() const;
    float* GetChannelData(uint16_t channel) const;

    /// Whether the port is connected and has no new frame to take.
    bool IsWaiting() const;
    bool IsConsumed() const { return consumed_; }
    void MarkConsumed(bool consumed);

    /// Leaves `output`, or with null whichever output it has.
    PluginStatus Detach(const CAudioOutputPort* output);

    /// Looks at `output` without joining its inputs, so that it neither holds frames back nor is stepped.
    /// The port must be detached before that output goes.
    PluginStatus Attach(CAudioOutputPort& output);

    /// Consumes the pending block into a ring, which takes it interleaved if it has only one channel.
    /// Returns the samples moved: 0 if there is no block or no room for it.
    uint32_t DrainToRing(CSampleRingBuffer& ring);

private:
    friend class CAudioOutputPort;

    void link(CAudioOutputPort* output);

    CAudioOutputPort* output_ = nullptr;
    bool consumed_ = false;
};

class CAudioOutputPort final : public CAudioPort {
public:
    using CAudioPort::CAudioPort;
    ~CAudioOutputPort();

    /// Both take the input away from any other output; the second also drops this output's other inputs.
    PluginStatus Connect(CAudioInputPort& input);
    PluginStatus ConnectExclusive(CAudioInputPort& input);

    PluginStatus Disconnect(const CAudioInputPort& input);
    void DisconnectPlugin(const CAudioPlugin& plugin);
    void DisconnectAll();

    /// In the order of connection; null past the last.
    CAudioInputPort* GetInput(size_t index) const {
        return index < inputs_.size() ? inputs_[index] : nullptr;
    }
    size_t GetInputCount() const { return inputs_.size(); }

    /// Holds a frame that fits the format from now on; none if the format has no size.
    PluginStatus AcquireFrame();
    void PublishFrame();
    void DiscardFrame();
    bool IsPublished() const { return published_; }

    /// Whether some input has yet to consume the published frame. If none has, the frame is released.
    bool CheckPending();
    bool IsBusy() { return CheckPending(); }

    PluginStatus GetFrame(CDataFrame*& frame) const;

    /// Null without a frame.
    CDataFrame* frame() const { return frame_; }
    float* GetChannelData(uint16_t channel) const;

    void ApplyFrameCount() { format_.applyBlockFrames(); }

    void RunDownstream(bool priming) const;
    /// Calls `visit` on the owner of each input that the port feeds.
    void VisitDownstream(void (CAudioPlugin::*visit)()) const;

    /// Fills the held frame from a ring and publishes it: the reverse of DrainToRing().
    uint32_t FillFromRing(CSampleRingBuffer& ring);

private:
    template <class Predicate>
    bool disconnectIf(Predicate matches);

    CDataFrame* frame_ = nullptr;
    std::vector<CAudioInputPort*> inputs_;
    bool published_ = false;
};

}  // namespace qvapo
