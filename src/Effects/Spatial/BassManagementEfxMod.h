#pragma once

#include <optional>

#include "DSP/LumoDSP/EqDynamics/LimiterRefComponent.h"
#include "DSP/LumoDSP/Spatial/BassManager.h"
#include "DSP/LumoDSP/Spatial/BassMixers.h"
#include "DSP/Primitives/ChannelDelay.h"
#include "Module/BandDelay.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Helps the endpoint's small speakers, from 44.1 to 192 kHz. Where there is an LFE speaker, one switch moves
/// their bass to it and limits it; the limiter's look-ahead delays it, and every other channel by as much.
/// Where there is none, another switch boosts their bass and copies it to the full-range speakers. Speakers
/// that the endpoint lacks are left alone. Between a band split and its combine it designs for the base rate
/// of the lowest band.
class CBassManagementEfxMod final : public CSettingsEfxMod {
public:
    CBassManagementEfxMod();

    bool IsEnabled() override { return boost_.pending() || redirect_.pending(); }
    bool GetEffectId(std::vector<GUID>& ids) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

    static float CentibelToGain(int32_t hundredthsOfDb);

private:
    static constexpr uint32_t kLimiterFrames = 1024;
    static constexpr uint32_t kChunkFrames = 128;

    HRESULT reserve() override;
    void configure() override;
    void apply() override;
    void clearAudio() override;
    bool isSwitching() const override;

    void selectSpeakers();
    void treatSmallSpeakers(_AUDIOBUFFER chunk, uint32_t frames);
    void limitLfe(float* lfe, uint32_t frames);
    /// Holds every channel but the LFE, and in a band section every upper band, back as the limiter holds
    /// the LFE, so that the stream stays in step while it limits.
    void holdBackTheRest(const EfxBuffer& buffer, uint32_t frames);
    void setHoldBack(uint32_t frames);

    Setting<bool> boost_;
    Setting<int32_t> boostGain_;
    Setting<uint32_t> boostCrossoverHz_;
    Setting<bool> redirect_;
    Setting<uint32_t> lfeCrossoverHz_;
    Setting<int32_t> lfeLevel_;
    Setting<bool> frontPairOnly_{PKEY_QV_SharedEnable, false};
    Setting<uint32_t> physicalMask_{kPhysicalSpeakersKey, kMaskStereo};
    Setting<uint32_t> fullRangeMask_{kFullRangeSpeakersKey, kMaskStereo};

    uint32_t processedMask_ = kMaskStereo;  ///< the speakers that both the stream and the endpoint have
    bool limiting_ = false;

    CDummySource source_;
    std::optional<CBassManager> manager_;
    CBassBoostMixerSmallSpeakers mixer_;
    alignas(16) std::array<float, kChunkFrames> scratch_{};
    limiter_ref_state limiter_;
    ChannelDelay others_;
    BandDelay bands_;
};

}  // namespace qvapo
