#pragma once

#include "Module/BaseEfxMod.h"

namespace qvapo {

/// A module that helps to bring a capture chain to the voice rate. It has no switch of its own, and is on
/// while one in the VoiceModuleKeyList is. Rates are negotiated at lock, so only there does it follow them.
class CVoiceRateEfxMod : public ComDerived<CBaseAPOEfxMod, IAPOEfxModNotifySink> {
public:
    HRESULT Initialize(IAPOPropertyMgr* properties) override;
    HRESULT Lock() override;

protected:
    CVoiceRateEfxMod();

    /// Reads the listed switches into the enabled flag.
    void UpdateEnableFromVoiceKeys();

    /// The same, and makes the result live.
    void RefreshActive();
};

}  // namespace qvapo
