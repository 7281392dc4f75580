#pragma once

#include "Module/External/APOCoClassInterface.h"
#include "Module/External/ExternalProcessor.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Lets an external upmixer write the output, if it is installed and a property chooses it at initialisation.
/// Otherwise the audio passes through. The upmixer is called on the processing thread and is not bound by our
/// rules for it.
class CDTSNeoPCEfxMod final : public CSettingsEfxMod {
public:
    /// The node id by which LinkNode() knows the upmixer.
    static constexpr uint32_t kUpmixerNode = 34;

    CDTSNeoPCEfxMod();

    /// What the upmixer is created with: the engine's initialisation record, or null.
    HRESULT SetChainParam(void* initData);

    /// Creates the upmixer, for a device that `value` names if it is not null. Answers as
    /// CoClassInterface::Create() does.
    HRESULT LinkNode(void* value, uint32_t nodeId);

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override { return storeFormats(in, out); }
    uint32_t GetLatency() override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    /// The values of PKEY_QV_DTSNeoPC_1.
    enum class HandOff : uint32_t { None, HostedApo, Upmixer };

    HRESULT initialize() override;
    HRESULT reserve() override;
    void start() override;
    void release() override { input_ = {}; }

    TavonInterface hostedApo_;  ///< is given no class id, so choosing it is choosing nothing
    DTSNeoPCInterface upmixer_;
    HandOff handOff_ = HandOff::None;
    void* initData_ = nullptr;
    WorkBuffer input_;
};

}  // namespace qvapo
