#pragma once

#include <atomic>

#include "Effects/EqDynamics/EqEfxMod.h"
#include "Effects/EqDynamics/GraphicEqPresets.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {

/// The ten-band graphic equaliser. In a band-split section it designs for the lowest band, and takes the
/// preset and the keys of its rate.
class CGraphicEQEfxMod final : public CEqEfxMod {
public:
    /// The keys of one whole setting.
    struct KeySet;

    /// Each but the first stands for one of the three modes below.
    enum class Variant { Plain, Game, GameSet, Presets };

    explicit CGraphicEQEfxMod(Variant variant = Variant::Plain);

    // The modes, chosen before Initialize().

    /// Only marks the module as a game chain's; it sounds the same.
    HRESULT SetGameMode(uint32_t flag);
    /// Not 0: control software may select a second set of switch, preamp and gains, for games.
    HRESULT SetOstraMode(uint32_t flag);
    /// 1: each lock takes its setting from a tuning file, by the rate.
    HRESULT SetPresetMode(uint32_t mode);

    /// E_FAIL, with every preset switched off, if the value does not name a file that can be read.
    HRESULT LoadTuningFile(const PROPVARIANT& path);
    /// Makes a preset the pending setting. E_FAIL, with nothing changed, for a rate that cannot have one.
    HRESULT LoadRatePreset(uint32_t sampleRate);

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) override;

private:
    HRESULT initialize() override;
    HRESULT prepare() override;
    void configure() override;
    void apply() override;
    void processBlock(const band_table& io) override;
    void clearAudio() override { eq_clear_history(core_); }
    bool isSwitching() const override;
    void reloadSettings() override;

    Setting<float> preampDb_{QVPKEY_ORIM_GraphicEQ_PreampGain, 0.0f};
    BandSettings gainsDb_ = makeSettings<float, kEqBands>(QVPKEY_ORIM_GraphicEQ_Gain, 0);
    BandSettings centresHz_ = makeSettings(QVPKEY_ORIM_GraphicEQ_CenterFreq, 0, kEqOctaveCentresHz);
    BandSettings widthsHz_ = makeSettings(QVPKEY_ORIM_GraphicEQ_Bandwidth, 0, kEqOctaveWidthsHz);

    Setting<bool> gameSetSelected_{PKEY_QV_Spatial.at<bool>(0), false};
    Setting<bool> gameEnable_{PKEY_QV_Spatial.at<bool>(4), false};
    Setting<float> gamePreampDb_{PKEY_QV_Spatial.at<float>(5), 0.0f};
    BandSettings gameGainsDb_ = makeSettings<float, kEqBands>(PKEY_QV_Spatial, 10);

    bool isGameEq_ = false;
    bool hasGameSet_ = false;
    bool presetMode_ = false;
    bool usePresets_ = false;
    GraphicEqPresets presets_;

    /// In preset mode, the keys that have replaced the common ones for the rate of the planes, the base rate
    /// in a band-split section. They are not registered, so only a reload reads them.
    std::atomic<const KeySet*> rateKeys_{nullptr};

    uint32_t bandCount_ = kEqBands;
    eq_state core_;
};

}  // namespace qvapo
