#pragma once

#include "Module/BaseEfxMod.h"

namespace qvapo {

/// Turns per-channel audio into one interleaved buffer, for an encoder or a dump behind it.
class CInterleaveEfxMod final : public CBaseAPOEfxMod {
public:
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT prepare() override;
    void release() override { work_ = {}; }

    WorkBuffer work_;
};

}  // namespace qvapo
