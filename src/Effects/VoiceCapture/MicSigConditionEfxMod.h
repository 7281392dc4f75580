#pragma once

#include "DSP/LumoDSP/VoiceCapture/MicSigCondition.h"
#include "Module/CoreEfxMod.h"
#include "Module/Keys/VoiceCaptureKeys.h"

namespace qvapo {

/// Band-limits and balances the two front microphones.
///
/// Any change of a setting hands all parameters to the core again. That ends the effect of a
/// calibration, and starts a new one if the request is still set.
class CMicSigConditionEfxMod final : public CCoreEfxMod {
public:
    CMicSigConditionEfxMod() : CCoreEfxMod({.blockSize = 256, .formats = Formats::PlanarFloat}) {
        bindEnable(kMicConditionEnableKey);
        bind(parameters_);
    }

private:
    void configure() override { mic_sig_condition_init(core_, baseRateConfig()); }

    void apply() override {
        for (uint32_t index = 0; index < MIC_PARAM_COUNT; ++index)
            mic_sig_condition_set_param(core_, index, parameters_[index].live());
    }

    void clearAudio() override { mic_sig_condition_clear_history(core_); }
    void processBlock(const band_table& io) override { mic_sig_condition_process(core_, io); }

    /// In the core's order, which is that of the property ids.
    std::array<Setting<float>, MIC_PARAM_COUNT> parameters_ =
        makeSettings(PKEY_QV_MicSigCondition_1, kMicConditionHighPass1Key.pid, kMicConditionDefaults);
    MicSigConditionState core_;
};

}  // namespace qvapo
