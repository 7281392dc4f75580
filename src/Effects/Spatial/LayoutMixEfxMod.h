#pragma once

#include "DSP/LumoDSP/Spatial/LayoutMixes.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// A module that mixes from any common speaker layout to any other. It pulls into a buffer of its own.
class CLayoutMixEfxMod : public CSettingsEfxMod {
public:
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

protected:
    explicit CLayoutMixEfxMod(const GUID& effect) : CSettingsEfxMod({.blockSize = 128, .effect = effect}) {}

    /// Processing thread. The output is silent, and the masks name just the channels that are there.
    virtual void mix(const LayoutBlock& block) = 0;

private:
    HRESULT offerFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT reserve() override;
    void release() override { input_ = {}; }

    WorkBuffer input_;
};

}  // namespace qvapo
