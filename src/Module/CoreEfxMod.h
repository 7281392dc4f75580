#pragma once

#include "Module/EffectTypes.h"
#include "Module/SettingsEfxMod.h"
#include "Module/SpeakerConfig.h"

namespace qvapo {

/// A module that works in place: it pulls, and while its gate is open runs a core over each block; while
/// it is closed the audio passes untouched.
class CCoreEfxMod : public CSettingsEfxMod {
public:
    /// Returns the result of the pull. If that failed, the buffer is left as it came.
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

protected:
    using CSettingsEfxMod::CSettingsEfxMod;

    /// One block of the block size. All sets of `io` are filled, with the outputs the same as the inputs.
    virtual void processBlock(const band_table& io) = 0;
};

}  // namespace qvapo
