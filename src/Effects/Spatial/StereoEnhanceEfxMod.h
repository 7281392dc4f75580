#pragma once

#include "DSP/LumoDSP/Spatial/StereoEnhance.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// Widens a stereo stream; any other layout passes. The stereo-speaker mode switches it on whatever its own
/// switch says. Parameter files, read at initialisation, override the levels in the properties.
class CStereoEnhanceEfxMod final : public CCoreEfxMod {
public:
    CStereoEnhanceEfxMod();

private:
    HRESULT initialize() override;
    HRESULT reserve() override;
    void configure() override { stereo_enhance_init(core_, baseRateConfig()); }
    void apply() override;
    bool isProcessing() const override;
    void processBlock(const band_table& io) override { stereo_enhance_process(core_, io); }
    void clearAudio() override { stereo_enhance_clear_history(core_); }

    void ReadParameterFile(const std::optional<PropVariant>& path);
    bool isOn() const { return active() || speakerMode_.live() == kSpeakerModeStereo; }

    Setting<float> hfBoost_;
    Setting<float> binauralLevel_;
    Setting<float> origLevel_;
    stereo_enhance_state core_;
};

}  // namespace qvapo
