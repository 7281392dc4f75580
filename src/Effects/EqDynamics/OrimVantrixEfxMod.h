#pragma once

#include "DSP/LumoDSP/EqDynamics/DynRestore.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// Dynamic restoration without delay, and an output level that applies even while the effect is off.
class COrimVantrixEfxMod final : public CCoreEfxMod {
public:
    COrimVantrixEfxMod();

private:
    HRESULT reserve() override;
    void configure() override { dyn_restore_init(core_, planeRateConfig()); }
    void apply() override;

    bool isProcessing() const override;
    void processBlock(const band_table& io) override { dyn_restore_process(core_, io); }
    void clearAudio() override { dyn_restore_clear_history(core_); }

    Setting<float> strength_;
    Setting<float> levelDb_;
    dyn_restore_state core_;
};

}  // namespace qvapo
