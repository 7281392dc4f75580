#pragma once

#include "Effects/EqDynamics/EqEfxMod.h"
#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {

/// A low shelf, six peaks and a high shelf on the front pair. It keeps settings for two bands more, which
/// do nothing. Above 48 kHz it belongs in a band-split section.
class CParametricEQEfxMod final : public CEqEfxMod {
public:
    CParametricEQEfxMod();

private:
    void configure() override;
    void apply() override;
    void processBlock(const band_table& io) override { eq_process(core_, io); }
    void clearAudio() override { eq_clear_history(core_); }

    Setting<float> preampDb_{QVPKEY_ORIM_ParametricEQ_PreampGain, 0.0f};
    BandSettings gainsDb_ = makeSettings<float, kEqBands>(QVPKEY_ORIM_ParametricEQ_Gain, 0);
    BandSettings centresHz_ = makeSettings(QVPKEY_ORIM_ParametricEQ_CenterFreq, 0, kEqOctaveCentresHz);
    BandSettings widthsHz_ = makeSettings(QVPKEY_ORIM_ParametricEQ_Bandwidth, 0, kEqOctaveWidthsHz);
    eq_state core_;
};

}  // namespace qvapo
