#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "DSP/LumoDSP/VoiceEffects/VoiceFx.h"
#include "Effects/VoiceEffects/VoiceSettings.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Morphs the voice in every channel on its own. While it is on, the audio is three hops late: 1536 frames
/// above 25 kHz. A change of the speaker mode or the shared switch restarts it.
class CVoiceFXEfxMod final : public CSettingsEfxMod {
public:
    CVoiceFXEfxMod();

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT reserve() override;
    void release() override { cores_.clear(); }
    void apply() override;
    void clearAudio() override { std::ranges::for_each(cores_, voice_fx_clear_history); }
    void onSpeakerModeChange(uint32_t /*previous*/, uint32_t /*mode*/) override {}  // a voice has one tuning

    void restartCores();

    VoiceSettings voice_ = makeVoiceSettings();
    Setting<bool> sharedEnable_{PKEY_QV_SharedEnable, false};

    std::vector<VoiceFxState> cores_;
    std::array<float, kVoiceFxMaxBins> spectrumRe_{};
    std::array<float, kVoiceFxMaxBins> spectrumIm_{};
};

}  // namespace qvapo
