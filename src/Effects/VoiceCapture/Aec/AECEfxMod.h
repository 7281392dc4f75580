#pragma once

#include <array>
#include <memory>

#include "DSP/LumoDSP/VoiceCapture/Aec/AecState.h"
#include "Effects/VoiceCapture/Aec/RefSource.h"
#include "Module/Keys/EchoKeys.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

class WasapiRef;

/// Removes from a microphone, or a stereo pair, the echo of what the computer plays. A search finds the
/// delay between the two, and whichever comes first is then held back; apart from that, the audio is three
/// quarters of a frame late. Further microphones are not cancelled, but held back as long, so that a beam
/// former after it finds them all in step. What the search has found lasts from one lock to the next.
///
/// By its nature the processing thread takes the lock of the reference's queue, and starts the reference's
/// worker thread if the effect is switched on while the chain runs.
class CAECEfxMod final : public CSettingsEfxMod {
public:
    using RefSource = qvapo::RefSource;
    using WasapiRef = qvapo::WasapiRef;

    enum class Variant {
        Plain,
        NoDelaySearch,  ///< begins with ClearVariantSettings()
    };

    /// Without a `source`, the reference is the loopback of a render endpoint.
    explicit CAECEfxMod(Variant variant = Variant::Plain, std::unique_ptr<RefSource> source = nullptr);
    ~CAECEfxMod() override;

    /// Makes it the default that there is no delay search and no delay. Only before Initialize().
    HRESULT ClearVariantSettings();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
    HRESULT ApplyPendingChanges() override;
    bool ReportAudioEffect(std::vector<GUID>& ids) override;

private:
    struct Engine;
    using Channels = std::span<float* const>;

    HRESULT initialize() override;
    void onChange(const PROPERTYKEY& key, const PROPVARIANT& value) override;
    HRESULT reserve() override;
    void apply() override { PushCoreParameters(); }
    bool isProcessing() const override { return active() && engine_; }
    void clearAudio() override;
    void start() override;
    void release() override;

    void LoadSettings();
    void CreateWasapiRef(const std::wstring& deviceId);
    void AllocateCore();
    void PushCoreParameters();

    void processPiece(Channels microphones, uint32_t frames);
    void readReference(uint32_t frames);
    void followDelaySearch();

    /// Holds back the reference or the microphone by the last estimate.
    void ApplyDelayEstimate();
    void UpdateCaptureDelays();

    /// The reference is lost or starts anew, and with it the alignment.
    void UpdateStatus();
    void RestartDelayEstimation();

    Setting<float> fineDelayMs_{PKEY_QV_AEC_2, 0.23323615f};
    Setting<float> referenceDelayMs_{PKEY_QV_AEC_3, 0.0f};
    Setting<float> stepScale_{PKEY_QV_AEC_4, 1.0f};
    Setting<float> postFilter_{PKEY_QV_AEC_5, 1.0f};
    Setting<float> postThresholdDb_{PKEY_QV_AEC_6, 30.0f};
    Setting<bool> noiseSuppression_{PKEY_QV_AEC_7, true};
    Setting<float> noiseStrength_{PKEY_QV_AEC_8, 0.3f};
    Setting<float> delayTracking_{PKEY_QV_AEC_9, 1.0f};
    Setting<float> postFloorDb_{PKEY_QV_AEC_10, 70.0f};
    Setting<float> residualSuppression_{PKEY_QV_AEC_11, 1.0f};
    std::array<Setting<float>, kAecDefaultTuning.size()> tuning_ =
        makeSettings(PKEY_QV_AEC_14, 0, kAecDefaultTuning);
    Setting<bool> useTuning_{kAecUseTuningKey, false};
    Setting<float> readOffsetMs_;  ///< not registered for changes

    static constexpr float kDefaultMicrophoneWindowMs = 256;
    static constexpr float kDefaultReferenceWindowMs = 512;

    float search_ = 1;
    float microphoneWindowMs_ = kDefaultMicrophoneWindowMs;
    float referenceWindowMs_ = kDefaultReferenceWindowMs;
    uint32_t lagStepFactor_ = 0;  ///< 0 leaves these two to the search
    uint32_t correlationLength_ = 0;

    float captureDelayMs_ = 0;
    float lastEstimateMs_ = 0;

    const bool sourceGiven_;
    std::unique_ptr<RefSource> source_;  ///< null: the reference is silence
    std::unique_ptr<Engine> engine_;     ///< while locked
};

}  // namespace qvapo
