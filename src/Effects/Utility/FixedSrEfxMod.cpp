#include "Effects/Utility/FixedSrEfxMod.h"

namespace qvapo {

HRESULT CFixedSrEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    if (!active())
        return CVoiceRateEfxMod::offerFormats(proposed, list);
    list = {};
    if (proposed.sampleRate != targetRate_)
        return E_FAIL;
    list.formats.push_back(proposed);
    return S_OK;
}

ComPtr<IAPOEfxMod> CreateFixedSrModule(uint32_t targetRate) {
    const auto module = makeCom<CFixedSrEfxMod>();
    module->SetTargetRate(targetRate);
    return module;
}

}  // namespace qvapo
