#pragma once

#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Mirrors left and right in every pair of speakers.
class CSwapEfxMod final : public CSettingsEfxMod {
public:
    CSwapEfxMod();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
};

}  // namespace qvapo
