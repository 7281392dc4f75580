#pragma once

#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Amplifies those channels of the stream that the endpoint physically has, or only the front pair.
/// Switching ramps over one call; a new level applies at once. Its formats name the boosted channels.
class CMicBoostEfxMod final : public CSettingsEfxMod {
public:
    CMicBoostEfxMod();

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;

    /// E_FAIL for any result of the pull but S_OK.
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    void configure() override { boosting_ = false; }
    void apply() override;

    void SetBoostGain(int32_t hundredthsDb);

    /// Stores the formats, narrowed to the channels that are boosted.
    HRESULT SetFormatPair(EfxFormat in, EfxFormat out);

    Setting<int32_t> hundredthsDb_{kMicBoostLevelKey, 2000};
    Setting<bool> frontPairOnly_{PKEY_QV_SharedEnable, false};
    Setting<uint32_t> physicalMask_{kPhysicalSpeakersKey, kMaskStereo};
    uint32_t streamMask_ = kMaskStereo;
    float gain_ = 10;
    bool boosting_ = false;  ///< as the last call ended
};

}  // namespace qvapo
