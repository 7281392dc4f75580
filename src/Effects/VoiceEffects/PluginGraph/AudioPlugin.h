#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Effects/VoiceEffects/PluginGraph/AudioPorts.h"
#include "Effects/VoiceEffects/PluginGraph/MessageCenter.h"
#include "Effects/VoiceEffects/PluginGraph/UserParamManager.h"

namespace qvapo {

/// What the plug-ins of one graph share; it lives as long as the last of them. Graphs share nothing with
/// each other, so streams on different threads need no lock.
struct GraphServices {
    CDataFrameAllocator frames;
    CMessageCenter messages;
    CUserParamManager params;
    uint32_t lastPluginId = 0;
};
using SharedServices = std::shared_ptr<GraphServices>;

/// A node of the graph: its ports, and the protocol by which frames, formats and resets travel downstream.
/// A derived class supplies Process() and reacts to formats and resets.
///
/// One thread drives a graph at a time, and nothing waits. A run allocates only after a format has changed.
class CAudioPlugin : public CAudioMessageSink {
public:
    CAudioPlugin(SharedServices services, std::string_view name, uint16_t inputs, Domain inputDomain,
                 uint16_t outputs, Domain outputDomain);
    ~CAudioPlugin() override;
    CAudioPlugin(const CAudioPlugin&) = delete;
    CAudioPlugin& operator=(const CAudioPlugin&) = delete;

    const std::string& name() const { return name_; }
    GraphServices& services() const { return *services_; }

    // ---- Ports

    /// Null past the last.
    CAudioInputPort* GetInputPort(size_t index) const;
    CAudioOutputPort* GetOutputPort(size_t index) const;

    /// Ports below the new count stay as they are; added ones get the domain.
    void SetInputPortCount(uint16_t count, Domain domain);
    void SetOutputPortCount(uint16_t count, Domain domain);

    PluginStatus Connect(uint16_t output, CAudioPlugin& target, uint16_t input);
    PluginStatus ConnectExclusive(uint16_t output, CAudioPlugin& target, uint16_t input);
    PluginStatus Disconnect(uint16_t output, CAudioPlugin& target, uint16_t input);

    /// From one plug-in, or with null from all.
    void DisconnectOutputs(const CAudioPlugin* target);
    void DisconnectAllPorts();

    // ---- Running

    /// Processes once unless blocked, and then in any case steps the plug-ins downstream, depth first.
    PluginStatus Run();

    /// Run(), unless the plug-in is itself stepping those downstream: that is where a cycle ends. A priming
    /// step only carries formats through the graph.
    PluginStatus Step(bool priming);

    void setStepsDownstream(bool steps) { stepsDownstream_ = steps; }

    /// Of this plug-in and all downstream: now, or at the start of its next run.
    void Reset();
    void RequestReset() { resetRequested_ = true; }

    /// Of this plug-in and all downstream: silences the audio that each holds, for a graph that comes on
    /// again after a pause. Unlike a reset it keeps the timing, and what each has learned of the signal.
    void ClearAudio();

    void UpdateFormats();

    /// Whether an input has no new frame, or an output's last one is still needed.
    virtual bool IsBlocked();

    // ---- The plug-in's own parameters; see CUserParamManager

    uint32_t pluginId() const { return pluginId_; }

    /// Takes the parameters along.
    void SetPluginId(uint32_t id);

    void RegisterParam(uint32_t id, float defaultValue, std::string_view paramName,
                       const ParamAttributes& attributes) {
        params().Register(pluginId_, id, defaultValue, paramName, attributes, this);
    }
    float GetParamValue(uint32_t id, bool clearChanged, bool clearExternallyChanged) {
        return params().GetValue(pluginId_, id, clearChanged, clearExternallyChanged);
    }
    float ReadParamValue(uint32_t id) { return params().ReadValue(pluginId_, id); }
    float GetParamDefault(uint32_t id) const { return params().GetDefault(pluginId_, id); }
    bool SetParamValueNotify(uint32_t id, float value) {
        return params().SetValueNotify(pluginId_, id, value);
    }
    bool IsParamChanged(uint32_t id) const { return params().IsParamChanged(pluginId_, id); }
    bool IsParamExternallyChanged(uint32_t id) const {
        return params().IsParamExternallyChanged(pluginId_, id);
    }
    bool HasChangedParams() const { return params().HasChangedParams(pluginId_); }
    bool HasExternallyChangedParams() const { return params().HasExternallyChangedParams(pluginId_); }

protected:
    /// The status says what the run does with the ports afterwards.
    virtual PluginStatus Process() { return PluginStatus::Ok; }
    virtual PluginStatus ProcessPriming() { return PluginStatus::Ok; }

    virtual void OnReset() {}
    virtual void OnClearAudio() {}

    /// A format or a connection has changed; each port's format tells what.
    virtual void OnInputFormatChanged() {}
    virtual void OnOutputFormatChanged() {}

    /// Passes a frame on as it is, or summed into one channel. False, with nothing changed, if it cannot.
    bool CopyInputToOutput(uint16_t inputIndex, uint16_t outputIndex, bool allowDownmix);

    /// The first ports, which are all that most plug-ins have.
    CAudioInputPort& input() const { return *inputs_.front(); }
    CAudioOutputPort& output() const { return *outputs_.front(); }

    const SharedServices& sharedServices() const { return services_; }
    CUserParamManager& params() const { return services_->params; }

private:
    friend class CAudioInputPort;
    friend class CAudioOutputPort;

    /// One bit per port.
    struct PortChanges {
        uint16_t inputFormats = 0;
        uint16_t outputFormats = 0;
        uint16_t inputConnections = 0;
        uint16_t outputConnections = 0;
    };

    template <class Operation>
    PluginStatus onPorts(uint16_t output, CAudioPlugin& target, uint16_t input, Operation operation);

    PluginStatus processOnce();
    bool acquireOutputFrames();

    /// Calls `visit` on the plug-ins downstream, unless this one is already among those visited.
    void visitDownstream(void (CAudioPlugin::*visit)());

    SharedServices services_;
    std::string name_;
    uint32_t pluginId_;
    PortChanges changes_;

    bool stepsDownstream_ = true;
    bool runningDownstream_ = false;
    bool visitingDownstream_ = false;
    bool resetRequested_ = false;
    bool priming_ = false;

    // Last, because a port that goes reports to its owner and returns its frame to the pool.
    std::vector<std::unique_ptr<CAudioOutputPort>> outputs_;
    std::vector<std::unique_ptr<CAudioInputPort>> inputs_;
};

}  // namespace qvapo
