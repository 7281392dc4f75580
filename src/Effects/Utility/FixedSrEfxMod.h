#pragma once

#include "Module/VoiceRateEfxMod.h"

namespace qvapo {

/// Pins the rate at its place in a chain while a voice module is on, and so makes the converters around it
/// convert. It does not touch the audio itself.
class CFixedSrEfxMod final : public CVoiceRateEfxMod {
public:
    /// Before the module is initialised.
    void SetTargetRate(uint32_t rate) { targetRate_ = rate; }

    HRESULT OnPropertyChanged(PROPERTYKEY, const PROPVARIANT*, BOOL*) override { return S_OK; }
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override { return pull(frames, buffer); }

private:
    HRESULT offerFormats(EfxFormat proposed, FormatList& list) override;

    uint32_t targetRate_ = 0;
};

/// Throws std::bad_alloc.
ComPtr<IAPOEfxMod> CreateFixedSrModule(uint32_t targetRate);

}  // namespace qvapo
