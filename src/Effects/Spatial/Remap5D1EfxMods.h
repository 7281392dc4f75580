#pragma once

#include "Module/BaseEfxMod.h"

namespace qvapo {

/// Changes between 5.1 with back speakers and 5.1 with side speakers. It moves no samples: upstream gets a
/// descriptor in which the two pairs have changed places. Any other pair of formats passes through.
class C5D1RemapEfxMod : public CBaseAPOEfxMod {
public:
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

protected:
    C5D1RemapEfxMod(uint32_t fromMask, uint32_t toMask) : fromMask_(fromMask), toMask_(toMask) {}

private:
    /// The formats for the end of the module whose own layout is `mask`.
    static HRESULT listFor(uint32_t mask, const EfxFormat& proposed, FormatList& list);

    const uint32_t fromMask_;
    const uint32_t toMask_;
    bool remapping_ = false;
};

class C5D1SideTo5D1RearEfxMod final : public C5D1RemapEfxMod {
public:
    C5D1SideTo5D1RearEfxMod() : C5D1RemapEfxMod(kMask5Point1Side, kMask5Point1) {}
};

class C5D1RearTo5D1SideEfxMod final : public C5D1RemapEfxMod {
public:
    C5D1RearTo5D1SideEfxMod() : C5D1RemapEfxMod(kMask5Point1, kMask5Point1Side) {}
};

}  // namespace qvapo
