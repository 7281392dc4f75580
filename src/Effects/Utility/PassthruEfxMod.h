#pragma once

#include "Module/BaseEfxMod.h"

namespace qvapo {

/// Passes audio on unchanged. Stands in for every identifier that has no module of its own.
class CPassthruEfxMod final : public CBaseAPOEfxMod {
public:
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override { return pull(frames, buffer); }
};

}  // namespace qvapo
