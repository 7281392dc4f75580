#include "Container/Chain/EffectChain.h"

#include <utility>

namespace qvapo {

HRESULT EffectChain::CreateEffectModules(const EffectNodeList& nodeList, const ModuleFactory& create) {
    const std::vector<ModuleId>& nodes = nodeList.nodes;
    start_ = CreateStartModule(nodes.front());
    end_ = CreateEndModule(nodes.back());
    if (!start_ || !end_)
        return E_FAIL;

    std::vector<ComPtr<IAPOEfxMod>> modules(nodes.size());
    modules.front() = start_.as<IAPOEfxMod>();
    modules.back() = end_.as<IAPOEfxMod>();
    for (size_t i = nodes.size() - 2; i > 0; --i) {
        modules[i] = create(nodes[i]);
        if (!modules[i])
            return E_OUTOFMEMORY;
        modules[i]->SetNodeId(nodes[i]);
    }
    modules_ = std::move(modules);
    templateId_ = nodeList.templateId;
    return S_OK;
}

void EffectChain::InitializeEffectChain(IAPOPropertyMgr& properties, const GUID& processingMode,
                                        ContainerLog& log) {
    for (const auto& module : modules_) {
        module->SetChainTemplateId(templateId_);
        module->SetProcessingModeParams(processingMode);
        module->SetLogger(log.logger());
        if (FAILED(module->Initialize(&properties)))
            log.report(APO_LOG_LEVEL_ERROR, L"[%ls] Initialize EfxMod[%d] failed!", log.kindName(),
                       module->GetNodeId());
    }
    for (size_t i = modules_.size() - 1; i > 0; --i)
        modules_[i]->SetSourceModule(modules_[i - 1].get());
    for (const auto& module : modules_)
        module->SetState(ModuleState::Released);
}

void EffectChain::clear() {
    for (const auto& module : modules_)
        module->Uninitialize();
    modules_.clear();
    start_.reset();
    end_.reset();
}

bool EffectChain::lock(const EfxFormat& input, const EfxFormat& output, uint32_t outputMode) {
    for (const auto& module : modules_)
        module->Lock();
    return NegotiateOutputFormat(modules_, input, output, Apply::Yes, outputMode);
}

uint32_t EffectChain::GetRequiredBlockSize() const {
    uint32_t frames = 1;
    for (const auto& module : modules_)
        frames = combineBlockSizes(frames, module->GetBlockSize());
    return frames;
}

HRESULT EffectChain::start(const BlockPlan& blocks) {
    start_->SetBufferFrames(blocks.prefillFrames);
    for (const auto& module : modules_) {
        HRESULT result = module->SetFrameCount(blocks.moduleFrames);
        if (SUCCEEDED(result))
            result = module->SetState(ModuleState::Prepare);
        if (SUCCEEDED(result))
            result = module->SetState(ModuleState::Running);
        if (FAILED(result))
            return result;
    }
    return S_OK;
}

void EffectChain::unlock() {
    for (const auto& module : modules_) {
        module->SetState(ModuleState::Stopped);
        module->SetState(ModuleState::Released);
        module->Unlock();
    }
}

HRESULT EffectChain::reset() {
    HRESULT result = S_OK;
    for (const auto& module : modules_) {
        if (FAILED(module->Reset()))
            result = E_FAIL;
    }
    return result;
}

HNSTIME EffectChain::latency() const {
    HNSTIME sum = 0;
    for (const auto& module : modules_)
        sum += module->GetLatency();
    return sum;
}

void EffectChain::applyPendingChanges() {
    for (const auto& module : modules_)
        module->ApplyPendingChanges();
}

void EffectChain::process(const float* input, float* output, uint32_t frames) {
    start_->PushInput(frames, input);
    end_->PullOutput(frames, output);
}

uint32_t EffectChain::inputFramesFor(uint32_t outputFrames) const {
    uint32_t frames = outputFrames;
    for (auto module = modules_.rbegin(); module != modules_.rend(); ++module)
        frames = (*module)->CalcInputFrames(frames);
    return frames;
}

uint32_t EffectChain::outputFramesFor(uint32_t inputFrames) const {
    uint32_t frames = inputFrames;
    for (const auto& module : modules_)
        frames = module->CalcOutputFrames(frames);
    return frames;
}

}  // namespace qvapo
