#pragma once

#include <array>

#include "DSP/LumoDSP/VoiceCapture/DcOffsetFilter.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Removes the offset and sub-audio drift from every channel.
class CDCOffsetRemovalEfxMod final : public CSettingsEfxMod {
public:
    CDCOffsetRemovalEfxMod();

    /// E_FAIL for any result of the pull but S_OK.
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    void configure() override { filter_.design(outFormat_.sampleRate); }
    void start() override { histories_ = {}; }

    DcOffsetFilter filter_;
    std::array<DcOffsetHistory, kSpeakerSlots> histories_{};
};

}  // namespace qvapo
