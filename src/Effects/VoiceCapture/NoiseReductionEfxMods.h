#pragma once

#include <array>
#include <memory>
#include <span>

#include "DSP/LumoDSP/VoiceCapture/TdNoiseReduction.h"
#include "Effects/VoiceCapture/SettingsTrace.h"
#include "Effects/VoiceCapture/SpectralEfxMod.h"
#include "Module/Keys/VoiceCaptureKeys.h"

// The two noise reducers. Both take streams of 8 to 192 kHz, and silence the upper bands of a
// band-split one.

namespace qvapo {

/// Reduces stationary noise in the spectra of the first two channels of a frequency-domain section.
class CNoiseReductionEfxMod final : public CSpectralEfxMod {
public:
    CNoiseReductionEfxMod();

private:
    void onSpeakerModeChange(uint32_t, uint32_t) override { requestReconfigure(); }
    void configure() override;
    void apply() override;
    bool isProcessing() const override;
    void processSpectra(const band_table& io) override;

    Setting<float> strength_{kNoiseReductionStrengthKey, kNoiseDefaultStrength};
    Setting<bool> automatic_{kNoiseReductionAutomaticKey, false};
    Setting<bool> shared_{PKEY_QV_SharedEnable, false};  ///< a change of it restarts the estimates
    std::array<NoiseReductionState, 2> cores_{};
};

/// Reduces stationary noise in up to eight channels of time samples, at the delay of one frame.
class CTDNoiseReductionEfxMod final : public CCoreEfxMod {
public:
    enum class Variant {
        Plain,
        Gated,  ///< has the settings that confine the effect to calls and lift it for speech recognition
    };

    explicit CTDNoiseReductionEfxMod(Variant variant = Variant::Plain);

    /// Only before Initialize().
    HRESULT SetVariant(Variant variant);

    HRESULT Initialize(IAPOPropertyMgr* properties) override;

private:
    HRESULT initialize() override;
    void onChange(const PROPERTYKEY& key, const PROPVARIANT& value) override;
    void onSpeakerModeChange(uint32_t previous, uint32_t mode) override;
    HRESULT reserve() override;
    void release() override { core_.reset(); }
    void configure() override;
    void apply() override;
    bool isProcessing() const override;
    void clearAudio() override { td_noise_reduction_clear_history(*core_); }
    void processBlock(const band_table& io) override { td_noise_reduction_process(*core_, io); }

    /// Those of the module's own keys that this variant has.
    std::span<const TracedKey> ownKeys() const;

    Setting<float> strength_{QVPKEY_ORIM_TDNoiseReduction_Strength, kNoiseDefaultStrength};
    Setting<bool> automatic_{QVPKEY_ORIM_TDNoiseReduction_AutoAdjustEnable, false};
    Setting<bool> timeGate_{QVPKEY_ORIM_TDNoiseReduction_CommAudioEnable, false};
    Setting<uint32_t> timeStampMs_{QVPKEY_ORIM_TDNoiseReduction_CommAudioBgEnable, 0};
    Setting<bool> speechGate_{QVPKEY_ORIM_TDNoiseReduction_SpeechDetectEnable, false};
    bool gated_ = false;
    std::unique_ptr<TdNoiseReductionState> core_;
};

}  // namespace qvapo
