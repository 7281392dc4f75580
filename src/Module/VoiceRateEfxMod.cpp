#include "Module/VoiceRateEfxMod.h"

#include "Module/VoiceModuleKeyList.h"

namespace qvapo {

CVoiceRateEfxMod::CVoiceRateEfxMod() { enable_.reset(true); }

HRESULT CVoiceRateEfxMod::Initialize(IAPOPropertyMgr* properties) {
    return guarded([&] {
        SetPropertyKeys(VoiceModuleKeyList::GetInstance().Get());
        const HRESULT result = CBaseAPOEfxMod::Initialize(properties);
        if (SUCCEEDED(result))
            RefreshActive();
        return result;
    });
}

HRESULT CVoiceRateEfxMod::Lock() {
    return guarded([&] {
        RefreshActive();
        return S_OK;
    });
}

void CVoiceRateEfxMod::UpdateEnableFromVoiceKeys() {
    enable_.setPending(properties_ && VoiceModuleKeyList::GetInstance().anySwitchOn(*properties_));
}

void CVoiceRateEfxMod::RefreshActive() {
    UpdateEnableFromVoiceKeys();
    enable_.setLive(enable_.pending());
}

}  // namespace qvapo
