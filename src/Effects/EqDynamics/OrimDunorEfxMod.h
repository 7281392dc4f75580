#pragma once

#include <vector>

#include "DSP/LumoDSP/EqDynamics/VolumeLeveller.h"
#include "Effects/EqDynamics/LookAheadEfxMod.h"

namespace qvapo {

/// Levels every channel on its own, each with a mono volume leveller.
class COrimDunorEfxMod final : public CLookAheadEfxMod {
public:
    explicit COrimDunorEfxMod(volume_leveller_mode mode = LEVELLER_MODE_GENTLE);

    /// Firm, or else gentle. Takes effect at the next lock.
    void SetLevellerMode(volume_leveller_mode mode);

private:
    HRESULT reserve() override;
    void release() override { cores_ = std::vector<volume_leveller_state>(); }
    void configure() override;
    void apply() override;

    void processBlock(std::span<float* const> channels) override;
    void clearAudio() override;

    Setting<float> strength_;
    Setting<float> variant_;
    Setting<float> offsetA_;  ///< kept, but no core takes it
    Setting<float> offsetB_;

    volume_leveller_mode mode_ = LEVELLER_MODE_GENTLE;
    std::vector<volume_leveller_state> cores_;
};

}  // namespace qvapo
