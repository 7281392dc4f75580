#pragma once

#include <array>

#include "Effects/VoiceEffects/PluginGraph/VoiceModManager.h"
#include "Effects/VoiceEffects/VoiceSettings.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Morphs the voice in one or two channels, each through a plug-in graph of its own. Its block is the graphs'
/// hop, 11.25 ms, which no engine's period is a multiple of: it belongs inside a buffering module. While it
/// is on, the audio is 1620 frames late at 48 kHz, which is not reported as latency.
class CPitchShiftEfxMod final : public CSettingsEfxMod {
public:
    CPitchShiftEfxMod();

    /// Builds the graphs, which fixes the block size.
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT offerFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT initialize() override;
    void apply() override;

    /// Until a graph is built, which fixes the block, there is nothing to run.
    bool isProcessing() const override { return active() && blockSize_ != 0; }
    void clearAudio() override;

    VoiceSettings voice_;
    std::array<CVoiceModHandle, kSpeakerSlots> graphs_;  ///< by speaker slot
};

}  // namespace qvapo
