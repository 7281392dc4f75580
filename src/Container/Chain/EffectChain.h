#pragma once

#include <functional>
#include <vector>

#include "Container/Chain/BlockPlan.h"
#include "Container/Chain/ChainTables.h"
#include "Container/Chain/EndModules.h"
#include "Container/Chain/Negotiation.h"
#include "Container/Chain/StartModules.h"
#include "Container/ContainerLog.h"

namespace qvapo {

/// The modules of a container, from its start module to its end module, and what is done to all of them
/// in turn. The operations marked real-time run on the processing thread, the rest on configuration threads.
class EffectChain {
public:
    using ModuleFactory = std::function<ComPtr<IAPOEfxMod>(ModuleId)>;

    EffectChain() = default;
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;
    ~EffectChain() { clear(); }

    /// Fills an empty chain. Fails if a node gives no module.
    HRESULT CreateEffectModules(const EffectNodeList& nodeList, const ModuleFactory& create);

    /// Initialises the modules and links them. One that fails is logged and stays in the chain.
    void InitializeEffectChain(IAPOPropertyMgr& properties, const GUID& processingMode, ContainerLog& log);

    /// Unlinks the modules, which hold each other, and lets go of them.
    void clear();

    Modules modules() const { return modules_; }

    /// Whether the device has no chain of its own, so that this one only stands in.
    bool isStandIn() const { return templateId_ == kPassthruTemplateId; }

    /// Locks the modules and gives each its formats; false if they cannot agree on any. Whatever comes of
    /// this and of `start`, `unlock` undoes it.
    bool lock(const EfxFormat& input, const EfxFormat& output, uint32_t outputMode);

    /// A number of frames that every module's block size divides.
    uint32_t GetRequiredBlockSize() const;

    /// Has each module reserve its memory and start running.
    HRESULT start(const BlockPlan& blocks);
    void unlock();

    /// Resets all modules, also after one has failed.
    HRESULT reset();

    /// The sum of the modules' delays.
    HNSTIME latency() const;

    // Real-time.
    void applyPendingChanges();
    void process(const float* input, float* output, uint32_t frames);
    uint32_t inputFramesFor(uint32_t outputFrames) const;
    uint32_t outputFramesFor(uint32_t inputFrames) const;

private:
    ComPtr<IAPOStartMod> start_;
    ComPtr<IAPOEndMod> end_;
    std::vector<ComPtr<IAPOEfxMod>> modules_;
    uint32_t templateId_ = kPassthruTemplateId;
};

}  // namespace qvapo
