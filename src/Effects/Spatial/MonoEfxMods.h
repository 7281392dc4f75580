#pragma once

#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Copies the left channel over the right one, for a mono source that arrives in a stereo stream.
class CMonoToStereoEfxMod final : public CSettingsEfxMod {
public:
    CMonoToStereoEfxMod();

    bool IsEnabled() override { return true; }
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
};

/// Turns a stream of one channel into one of two equal channels. Any other stream passes through.
class CMono2StereoEfxMod final : public CBaseAPOEfxMod {
public:
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT prepare() override;
    void release() override { mono_ = {}; }

    bool converting_ = false;
    WorkBuffer mono_;
};

}  // namespace qvapo
