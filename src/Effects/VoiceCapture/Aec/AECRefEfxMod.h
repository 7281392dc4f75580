#pragma once

#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// A tap in a render chain: passes the audio unchanged and writes it to the AecReferenceFifo, whose lock
/// it takes on the processing thread if that queue is running. Its switch only shows in IsEnabled().
class CAECRefEfxMod final : public CSettingsEfxMod {
public:
    CAECRefEfxMod();

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
    HRESULT OnPropertyChanged(PROPERTYKEY, const PROPVARIANT*, BOOL*) override { return S_OK; }

private:
    void start() override;
    void release() override;
};

}  // namespace qvapo
