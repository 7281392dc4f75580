#pragma once

#include <vector>

#include "DSP/LumoDSP/VoiceCapture/KeyClick.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Ducks keyboard clicks in every channel on its own. While it is on, the audio is 64 frames late.
class CKeyClickNSEfxMod final : public CSettingsEfxMod {
public:
    CKeyClickNSEfxMod();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT reserve() override;
    void release() override { cores_.clear(); }
    void configure() override;
    void apply() override;
    void clearAudio() override;

    Setting<float> gain_{kKeyClickGainKey, kKeyClickDefaultGain};
    std::vector<KeyClickState> cores_;
};

}  // namespace qvapo
