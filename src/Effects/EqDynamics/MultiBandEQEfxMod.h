#pragma once

#include <array>
#include <optional>

#include "DSP/LumoDSP/EqDynamics/Equaliser.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// The ten-band equaliser whose levels are solved for. It works on the speakers that both the stream and the
/// endpoint have, and its stored formats describe only those.
class CMultiBandEQEfxMod final : public CSettingsEfxMod {
public:
    CMultiBandEQEfxMod();

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

    /// From hundredths of a dB.
    static float CentibelToGain(int32_t level);

private:
    void configure() override;
    void apply() override { UpdateParameters(); }
    bool isProcessing() const override { return active() && isPlaybackRate(inFormat_.sampleRate); }
    void clearAudio() override;

    void UpdateParameters();
    HRESULT ConfigureForFormats(EfxFormat in, EfxFormat out);

    std::array<Setting<int32_t>, kEqualiserBands> bandLevels_;
    Setting<int32_t> preamp_;
    Setting<bool> frontOnly_{PKEY_QV_SharedEnable, false};
    Setting<uint32_t> physicalSpeakers_{kPhysicalSpeakersKey, kMaskStereo};

    uint32_t streamMask_ = kMaskStereo;
    CDummySource source_;
    std::optional<CEqualiser> equaliser_;  ///< made anew at each lock
};

}  // namespace qvapo
