#pragma once

#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Goes from any layout to any other. Switched off, it copies the speakers that both have and leaves the
/// rest silent; switched on, every speaker plays the sum of the input's left, right or central channels.
class CTestmixEfxMod final : public CSettingsEfxMod {
public:
    CTestmixEfxMod();

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT reserve() override;
    void release() override { input_ = {}; }

    void copy(const EfxBuffer& output, const SpeakerSet& input, uint32_t frames) const;

    WorkBuffer input_;
};

}  // namespace qvapo
