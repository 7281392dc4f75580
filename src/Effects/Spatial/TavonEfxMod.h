#pragma once

#include "DSP/LumoDSP/Spatial/BassMixers.h"
#include "Effects/Spatial/SurroundHostEfxMod.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {

/// Upmixes stereo, renders multichannel streams as virtual speakers on two loudspeakers or headphones, and
/// downmixes or remaps everything else. An LFE that the output lacks goes to the full-range speakers.
/// Reports no latency, although the band-split upmixer has some.
class CTavonEfxMod final : public CSurroundHostEfxMod {
public:
    CTavonEfxMod();

    /// Before the lock. The mode is the virtualizer's cross stage: 0, 1 or 2.
    HRESULT SetUpmixMode(uint32_t mode);
    HRESULT SetFixedFormat(uint32_t fixed, uint32_t sampleRate);

    bool ReportAudioEffect(std::vector<GUID>& ids) override;

private:
    HRESULT initialize() override;
    void onChange(const PROPERTYKEY& key, const PROPVARIANT& value) override;
    bool isSwitching() const override;
    void configure() override { lfeMixer_ = {}; }
    void apply() override;

    SurroundControls controls() const override;
    void finishBlock(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) override;
    HRESULT offerLayouts(std::span<const uint32_t> masks, const EfxFormat& proposed,
                         FormatList& list) override;

    void updateEnable();

    Setting<uint32_t> generation_{PKEY_QV_Tavon_1, 1};
    std::array<Setting<bool>, kControlEntries> upmix_ =
        makeSettings<bool, kControlEntries>(PKEY_QV_Tavon_2, 0);
    std::array<Setting<int32_t>, kControlEntries> upmixBalance_ =
        makeSettings<int32_t, kControlEntries>(PKEY_QV_Tavon_2, kControlEntries);
    Setting<bool> duplicate_{PKEY_QV_Tavon_3.at<bool>(0), false};
    Setting<int32_t> duplicateBalance_{PKEY_QV_Tavon_3.at<int32_t>(1), 0};
    Setting<uint32_t> fullRangeSpeakers_{kFullRangeSpeakersKey, kMaskStereo};
    Setting<bool> lfeLowpass_{PKEY_QV_Tavon_4.at<bool>(0), false};
    Setting<uint32_t> crossoverHz_{PKEY_QV_Tavon_4.at<uint32_t>(2), 100, [](uint32_t hz) { return hz != 0; }};

    uint32_t upmixMode_ = CSurroundVirtualizer::kModeNoCrossStage;
    bool fixedFormat_ = false;
    uint32_t fixedFormatRate_ = 0;

    CBassBoostMixerLFE lfeMixer_;
    std::array<float, kBlockFrames> bassScratch_{};
};

}  // namespace qvapo
