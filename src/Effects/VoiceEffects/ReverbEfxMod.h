#pragma once

#include <atomic>
#include <memory>

#include "Effects/VoiceEffects/Reverb/PlugReverb.h"
#include "Effects/VoiceEffects/Reverb/RoomProperties.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Adds a room's reverb, at 44.1 to 192 kHz. It sums the speakers that both the stream and the endpoint have
/// into one send, and spreads the reverb's four channels over the same speakers. Between a band split and its
/// combine it builds its room for the base rate of the lowest band. Above 96 kHz the room is tuned as for
/// 96 kHz, and so sounds smaller. Switched off, it stops at once; switched on again, it starts from a silent
/// room, since its tail would be of audio that has long gone by.
class CReverbEfxMod final : public CSettingsEfxMod {
public:
    /// The control word of the module in a game chain.
    static constexpr uint32_t kGameControlWord = 1;

    explicit CReverbEfxMod(uint32_t controlWord = 0);

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

    /// Tells the module's two ids apart. Both sound the same.
    void SetControlWord(uint32_t word) { controlWord_ = word; }

private:
    /// The streaming objects, in the order in which they attach.
    struct ReverbChain {
        explicit ReverbChain(uint32_t sampleRate);

        CDummySource source;
        CPlugReverb plug;
        CDummySink sink;
    };

    /// The three properties that can switch the reverb.
    struct Switches {
        bool own = false;
        bool gameSet = false;
        bool game = false;
    };

    HRESULT initialize() override;
    HRESULT reserve() override;
    void release() override;
    void apply() override;
    void onChange(const PROPERTYKEY& key, const PROPVARIANT& value) override;
    bool isSwitching() const override { return enable_.pending() != running_; }
    bool isProcessing() const override { return running_ && isPlaybackRate(inFormat_.sampleRate); }
    void clearAudio() override;

    HRESULT CreateReverbChain(uint32_t sampleRate);
    HRESULT SetFormatsForMask(EfxFormat in, EfxFormat out);
    void ApplyReverbProperties();
    bool overridePhysicalSpeakers();
    void updateSwitch();

    void processBlock(const SpeakerSet& speakers);

    Setting<int32_t> level_{kReverbLevelKey, 0};
    RoomProperties room_;
    Setting<uint32_t> speakerOverride_{PKEY_QV_SurroundHeadphone, 0};
    Setting<bool> frontPairOnly_{PKEY_QV_SharedEnable, false};
    Setting<bool> gameSet_{PKEY_QV_Spatial.at<bool>(0), false};
    Setting<bool> gameEnable_{kReverbGameEnableKey, false};

    /// Not bound: a value that the override replaces must never become the pending one.
    Setting<uint32_t> physicalSpeakers_{kPhysicalSpeakersKey, kMaskStereo};

    uint32_t controlWord_ = 0;
    uint32_t streamMask_ = kMaskStereo;
    float gain_ = 1;
    Switches switches_;
    std::atomic<bool> running_{false};

    std::unique_ptr<ReverbChain> chain_;  ///< null at a rate that the reverb leaves alone
    WorkBuffer send_;
    WorkBuffer return_;
};

}  // namespace qvapo
