#pragma once

#include "DSP/LumoDSP/Spatial/BassMgmt.h"
#include "Module/CoreEfxMod.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {

/// Bass management and virtual bass, from 44.1 to 192 kHz. Each has a switch, and a master switch turns on
/// both; headphones always get the management. Each speaker mode has its own frequency and tuning file.
/// A mono stream passes through.
class CBassMgmtEfxMod final : public CCoreEfxMod {
public:
    CBassMgmtEfxMod();

    bool IsEnabled() override;
    bool GetEffectId(std::vector<GUID>& ids) override;

private:
    static constexpr uint32_t kModes = 3;
    static constexpr float kDefaultCrossoverHz = 80;

    struct Switches {
        bool management;
        bool virtualBass;

        bool operator==(const Switches&) const = default;
    };
    Switches pendingSwitches() const;
    Switches liveSwitches() const;

    HRESULT initialize() override;
    HRESULT reserve() override;
    void configure() override;
    void apply() override;
    bool isProcessing() const override;
    void processBlock(const band_table& io) override { bass_mgmt_process(core_, io); }
    void clearAudio() override { bass_mgmt_clear_history(core_); }

    void onChange(const PROPERTYKEY& key, const PROPVARIANT& value) override;
    void onSpeakerModeChange(uint32_t previous, uint32_t mode) override;
    bool isSwitching() const override { return pendingSwitches() != liveSwitches(); }

    void LoadTuning();
    void ReadTuningFile(const PROPVARIANT& path, uint32_t mode);
    void followModeCrossover();

    Setting<bool> master_{PKEY_QV_EndpointBass, false};
    Setting<bool> managementOnly_{PKEY_QV_BassMgmt_1, false};
    Setting<bool> virtualOnly_{PKEY_QV_BassMgmt_3, false};
    Setting<bool> fullLevel_{PKEY_QV_BassMgmt_4, false};
    Setting<uint32_t> fullRangeMask_{kFullRangeSpeakersKey, 0};
    Setting<float> crossoverHz_{PKEY_QV_BassMgmt_2, kDefaultCrossoverHz};
    std::array<Setting<float>, kModes> modeCrossoverHz_ = makeSettings<float, kModes>(
        PKEY_QV_BassMgmt_8, 0, {kDefaultCrossoverHz, kDefaultCrossoverHz, kDefaultCrossoverHz});
    std::atomic<float> virtualLevel_{0.5f};  ///< 0 to 1; the key and the files have scales of their own

    uint32_t speakerMask_ = 0;  ///< the speakers that the next configure() lays the core out for
    bass_mgmt_state core_;
};

}  // namespace qvapo
