#include "Effects/VoiceEffects/PluginGraph/AudioPlugin.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

namespace qvapo {
namespace {

constexpr size_t kLongestName = 127;

template <class Port>
void resizePorts(std::vector<std::unique_ptr<Port>>& ports, uint16_t count, CAudioPlugin& owner,
                 Domain domain) {
    if (count < ports.size())
        ports.resize(count);
    while (ports.size() < count)
        ports.push_back(std::make_unique<Port>(owner, static_cast<uint16_t>(ports.size()), domain));
}

void sumChannels(const CDataFrame& to, const CDataFrame& from, const PortFormat& format) {
    float* const sum = to.channel(0);
    if (format.domain == Domain::Time) {
        const float* samples = from.channel(0);
        for (size_t k = 0; k < format.blockFrames; ++k, samples += format.channels)
            sum[k] = std::accumulate(samples, samples + format.channels, 0.0f);
        return;
    }
    std::fill_n(sum, format.fftSize, 0.0f);
    for (size_t c = 0; c < format.channels; ++c)
        std::transform(sum, sum + format.fftSize, from.channel(c), sum, std::plus());
}

}  // namespace

CAudioPlugin::CAudioPlugin(SharedServices services, std::string_view name, uint16_t inputs,
                           Domain inputDomain, uint16_t outputs, Domain outputDomain)
    : services_(std::move(services)),
      name_(name.substr(0, kLongestName)),
      pluginId_(++services_->lastPluginId) {
    SetInputPortCount(inputs, inputDomain);
    SetOutputPortCount(outputs, outputDomain);
}

CAudioPlugin::~CAudioPlugin() {
    services_->messages.Unregister(this, kAnyMessage);
    params().RemoveOwner(pluginId_);
}

void CAudioPlugin::SetPluginId(uint32_t id) {
    params().ChangeOwner(pluginId_, id);
    pluginId_ = id;
}

// ---- Ports

CAudioInputPort* CAudioPlugin::GetInputPort(size_t index) const {
    return index < inputs_.size() ? inputs_[index].get() : nullptr;
}

CAudioOutputPort* CAudioPlugin::GetOutputPort(size_t index) const {
    return index < outputs_.size() ? outputs_[index].get() : nullptr;
}

void CAudioPlugin::SetInputPortCount(uint16_t count, Domain domain) {
    resizePorts(inputs_, count, *this, domain);
}

void CAudioPlugin::SetOutputPortCount(uint16_t count, Domain domain) {
    resizePorts(outputs_, count, *this, domain);
}

template <class Operation>
PluginStatus CAudioPlugin::onPorts(uint16_t output, CAudioPlugin& target, uint16_t input,
                                   Operation operation) {
    CAudioOutputPort* from = GetOutputPort(output);
    CAudioInputPort* to = target.GetInputPort(input);
    if (!from)
        return PluginStatus::NoSuchOutput;
    return to ? (from->*operation)(*to) : PluginStatus::NoSuchInput;
}

PluginStatus CAudioPlugin::Connect(uint16_t output, CAudioPlugin& target, uint16_t input) {
    return onPorts(output, target, input, &CAudioOutputPort::Connect);
}

PluginStatus CAudioPlugin::ConnectExclusive(uint16_t output, CAudioPlugin& target, uint16_t input) {
    return onPorts(output, target, input, &CAudioOutputPort::ConnectExclusive);
}

PluginStatus CAudioPlugin::Disconnect(uint16_t output, CAudioPlugin& target, uint16_t input) {
    return onPorts(output, target, input, &CAudioOutputPort::Disconnect);
}

void CAudioPlugin::DisconnectOutputs(const CAudioPlugin* target) {
    for (const auto& port : outputs_) {
        if (target)
            port->DisconnectPlugin(*target);
        else
            port->DisconnectAll();
    }
}

void CAudioPlugin::DisconnectAllPorts() {
    DisconnectOutputs(nullptr);
    for (const auto& port : inputs_)
        port->Detach(nullptr);
}

// ---- Running

PluginStatus CAudioPlugin::Step(bool priming) {
    if (runningDownstream_)
        return PluginStatus::Ok;
    priming_ = priming;
    const PluginStatus result = Run();
    priming_ = false;
    return result;
}

PluginStatus CAudioPlugin::Run() {
    if (std::exchange(resetRequested_, false))
        Reset();
    const PluginStatus result = IsBlocked() ? PluginStatus::Blocked : processOnce();
    if (stepsDownstream_) {
        runningDownstream_ = true;
        for (const auto& port : outputs_)
            port->RunDownstream(priming_);
        runningDownstream_ = false;
    }
    return result;
}

PluginStatus CAudioPlugin::processOnce() {
    using enum PluginStatus;
    UpdateFormats();
    if (!acquireOutputFrames())
        return NoOutputFrame;

    const PluginStatus status = priming_ ? ProcessPriming() : Process();
    if (status == NoOutput || status == NothingDone)
        std::ranges::for_each(outputs_, &CAudioOutputPort::DiscardFrame);
    if (status == Ok || status == NoOutput) {
        for (const auto& port : inputs_)
            port->MarkConsumed(true);
    }
    if (status == Ok || status == InputKept)
        std::ranges::for_each(outputs_, &CAudioOutputPort::PublishFrame);
    return status == NothingDone ? NothingDone : Ok;
}

bool CAudioPlugin::acquireOutputFrames() {
    const auto failed = std::ranges::find_if(
        outputs_, [](const auto& port) { return port->AcquireFrame() != PluginStatus::Ok; });
    if (failed == outputs_.end())
        return true;
    std::ranges::for_each(outputs_.begin(), failed, &CAudioOutputPort::DiscardFrame);
    return false;
}

bool CAudioPlugin::IsBlocked() {
    return std::ranges::any_of(inputs_, &CAudioInputPort::IsWaiting) ||
           std::ranges::any_of(outputs_, &CAudioOutputPort::IsBusy);
}

void CAudioPlugin::Reset() {
    if (visitingDownstream_)
        return;
    for (const auto& port : outputs_) {
        port->DiscardFrame();
        port->rewind();
    }
    for (const auto& port : inputs_) {
        port->MarkConsumed(false);
        port->format().Clear();
        port->rewind();
    }
    OnReset();
    visitDownstream(&CAudioPlugin::Reset);
}

void CAudioPlugin::ClearAudio() {
    if (visitingDownstream_)
        return;
    OnClearAudio();
    visitDownstream(&CAudioPlugin::ClearAudio);
}

void CAudioPlugin::visitDownstream(void (CAudioPlugin::*visit)()) {
    visitingDownstream_ = true;
    for (const auto& port : outputs_)
        port->VisitDownstream(visit);
    visitingDownstream_ = false;
}

void CAudioPlugin::UpdateFormats() {
    changes_.inputFormats = changes_.outputFormats = 0;

    std::ranges::for_each(inputs_, &CAudioInputPort::UpdateFormat);
    if (changes_.inputFormats != 0 || changes_.inputConnections != 0)
        OnInputFormatChanged();
    for (const auto& port : inputs_)
        port->format().changes = 0;

    for (const auto& port : outputs_) {
        port->ApplyFrameCount();
        if (port->format().changes != 0)
            changes_.outputFormats |= port->bit();
    }
    if (changes_.outputFormats != 0 || changes_.outputConnections != 0)
        OnOutputFormatChanged();
    for (const auto& port : outputs_)
        port->format().changes = 0;

    changes_.inputConnections = changes_.outputConnections = 0;
}

bool CAudioPlugin::CopyInputToOutput(uint16_t inputIndex, uint16_t outputIndex, bool allowDownmix) {
    const CAudioInputPort* source = GetInputPort(inputIndex);
    CAudioOutputPort* target = GetOutputPort(outputIndex);
    if (!source || !target || source->domain() != target->domain())
        return false;

    const PortFormat& format = source->format();
    const bool downmix = format.channels != target->format().channels;
    if (downmix && !(allowDownmix && target->format().channels == 1))
        return false;

    CDataFrame* from = source->frame();
    CDataFrame* to = target->frame();
    const uint32_t size = downmix && format.domain == Domain::Time ? format.blockFrames : format.bufferSize();
    if (!from || !to || to->capacity() < size)
        return false;

    if (downmix) {
        sumChannels(*to, *from, format);
    } else {
        for (size_t c = 0; c < format.bufferCount(); ++c)
            std::copy_n(from->channel(c), size, to->channel(c));
    }
    if (format.domain == Domain::Frequency) {
        if (format.wantsHalfSpectrum && !from->halfSpectrum().empty() && !to->halfSpectrum().empty())
            std::copy_n(from->halfSpectrum().begin(), size / 2, to->halfSpectrum().begin());
        to->timeStamps = from->timeStamps;
    }
    target->format().copyFrameMarks(format);
    return true;
}

}  // namespace qvapo
