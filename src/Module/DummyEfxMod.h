#pragma once

#include "Module/BaseEfxMod.h"

namespace qvapo {

/// Succeeds without touching anything: the upstream of a module that is handed its input ready-made.
class CDummyEfxMod final : public CBaseAPOEfxMod {
public:
    HRESULT Process(uint32_t, EfxBuffer&) override { return S_OK; }
};

}  // namespace qvapo
