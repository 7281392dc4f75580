#include "Effects/VoiceEffects/PluginGraph/AudioPorts.h"

#include <algorithm>

#include "DSP/Primitives/SampleRingBuffer.h"
#include "Effects/VoiceEffects/PluginGraph/AudioPlugin.h"

namespace qvapo {
namespace {

/// How an interleaved block lies in a ring.
struct RingLayout {
    RingLayout(const PortFormat& format, const CSampleRingBuffer& ring)
        : lanes(ring.channels() > 1 ? format.channels : 1),
          count(static_cast<int32_t>(ring.channels() > 1 ? format.blockFrames : format.bufferSize())),
          fits(format.domain == Domain::Time && lanes <= ring.channels()) {}

    uint16_t lanes;  ///< the ring's channels in use, and the stride in the block
    int32_t count;   ///< the samples in each
    bool fits;
};

}  // namespace

// ---- Input

void CAudioInputPort::link(CAudioOutputPort* output) {
    output_ = output;
    if (output)
        consumed_ = false;
    owner_.changes_.inputConnections |= bit_;
}

PluginStatus CAudioInputPort::UpdateFormat() {
    if (!output_)
        return PluginStatus::Unconnected;
    format_.CopyFrom(&output_->format());
    format_.applyBlockFrames();
    if (format_.changes != 0)
        owner_.changes_.inputFormats |= bit_;
    return PluginStatus::Ok;
}

PluginStatus CAudioInputPort::GetFrame(CDataFrame*& frame) const {
    frame = nullptr;
    return output_ ? output_->GetFrame(frame) : PluginStatus::Unconnected;
}

CDataFrame* CAudioInputPort::frame() const { return output_ ? output_->frame() : nullptr; }

float* CAudioInputPort::GetChannelData(uint16_t channel) const {
    return output_ ? output_->GetChannelData(channel) : nullptr;
}

bool CAudioInputPort::IsWaiting() const { return output_ && (!output_->IsPublished() || consumed_); }

void CAudioInputPort::MarkConsumed(bool consumed) {
    consumed_ = consumed;
    if (!consumed)
        return;
    if (output_)
        output_->CheckPending();
    position_ += format_.positionStep();
}

PluginStatus CAudioInputPort::Detach(const CAudioOutputPort* output) {
    if (output && output != output_)
        return PluginStatus::NotConnectedThere;
    if (output_)
        output_->Disconnect(*this);
    link(nullptr);
    return PluginStatus::Ok;
}

PluginStatus CAudioInputPort::Attach(CAudioOutputPort& output) {
    Detach(nullptr);
    link(&output);
    return PluginStatus::Ok;
}

uint32_t CAudioInputPort::DrainToRing(CSampleRingBuffer& ring) {
    const RingLayout layout(format_, ring);
    if (!frame() || IsWaiting() || !layout.fits || ring.GetFreeFramesAllReaders() < layout.count)
        return 0;
    for (uint16_t c = 0; c < layout.lanes; ++c) {
        ring.SelectChannel(c);
        ring.WriteChannelFromInterleaved(GetChannelData(c), layout.count, layout.lanes, 1);
    }
    ring.AdvanceWrite(layout.count);
    MarkConsumed(true);
    return format_.bufferSize();
}

// ---- Output

CAudioOutputPort::~CAudioOutputPort() {
    DisconnectAll();
    DiscardFrame();
}

PluginStatus CAudioOutputPort::Connect(CAudioInputPort& input) {
    if (input.domain() != domain())
        return PluginStatus::DomainMismatch;
    if (std::ranges::find(inputs_, &input) != inputs_.end())
        return PluginStatus::AlreadyConnected;
    input.Detach(nullptr);
    inputs_.push_back(&input);
    input.link(this);
    owner_.changes_.outputConnections |= bit_;
    return PluginStatus::Ok;
}

PluginStatus CAudioOutputPort::ConnectExclusive(CAudioInputPort& input) {
    if (input.domain() == domain())
        DisconnectAll();
    return Connect(input);
}

template <class Predicate>
bool CAudioOutputPort::disconnectIf(Predicate matches) {
    for (CAudioInputPort* input : inputs_) {
        if (matches(input)) {
            input->link(nullptr);
            owner_.changes_.outputConnections |= bit_;
        }
    }
    return std::erase_if(inputs_, matches) != 0;
}

PluginStatus CAudioOutputPort::Disconnect(const CAudioInputPort& input) {
    return disconnectIf([&](const CAudioInputPort* listed) { return listed == &input; })
               ? PluginStatus::Ok
               : PluginStatus::NotConnectedThere;
}

void CAudioOutputPort::DisconnectPlugin(const CAudioPlugin& plugin) {
    disconnectIf([&](const CAudioInputPort* listed) { return &listed->owner() == &plugin; });
}

void CAudioOutputPort::DisconnectAll() {
    disconnectIf([](const CAudioInputPort*) { return true; });
    owner_.changes_.outputConnections |= bit_;
}

PluginStatus CAudioOutputPort::AcquireFrame() {
    if (frame_ &&
        (frame_->capacity() < format_.bufferSize() || frame_->channelCount() < format_.bufferCount()))
        DiscardFrame();
    if (!frame_)
        owner_.services().frames.AllocFrame(frame_, format_, this);
    return PluginStatus::Ok;
}

void CAudioOutputPort::PublishFrame() {
    published_ = true;
    for (CAudioInputPort* input : inputs_)
        input->MarkConsumed(false);
    position_ += format_.positionStep();
}

void CAudioOutputPort::DiscardFrame() {
    owner_.services().frames.FreeFrame(frame_);
    frame_ = nullptr;
    published_ = false;
}

bool CAudioOutputPort::CheckPending() {
    if (!published_)
        return false;
    if (!std::ranges::all_of(inputs_, &CAudioInputPort::IsConsumed))
        return true;
    DiscardFrame();
    for (CAudioInputPort* input : inputs_)
        input->MarkConsumed(false);
    return false;
}

PluginStatus CAudioOutputPort::GetFrame(CDataFrame*& frame) const {
    frame = frame_;
    return frame ? PluginStatus::Ok : PluginStatus::NoFrame;
}

float* CAudioOutputPort::GetChannelData(uint16_t channel) const {
    return frame_ ? frame_->channelData(domain(), channel) : nullptr;
}

void CAudioOutputPort::RunDownstream(bool priming) const {
    for (const CAudioInputPort* input : inputs_)
        input->owner().Step(priming);
}

void CAudioOutputPort::VisitDownstream(void (CAudioPlugin::*visit)()) const {
    for (const CAudioInputPort* input : inputs_)
        (input->owner().*visit)();
}

uint32_t CAudioOutputPort::FillFromRing(CSampleRingBuffer& ring) {
    const RingLayout layout(format_, ring);
    if (CheckPending() || !frame_ || !layout.fits || ring.GetReadableFrames() < layout.count)
        return 0;
    for (uint16_t c = 0; c < layout.lanes; ++c) {
        ring.SelectChannel(c);
        ring.ReadChannelToInterleaved(GetChannelData(c), layout.count, layout.lanes, 1);
    }
    ring.AdvanceRead(layout.count);
    PublishFrame();
    return format_.bufferSize();
}

}  // namespace qvapo
