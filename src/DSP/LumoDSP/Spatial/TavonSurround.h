#pragma once

#include "DSP/LumoDSP/Spatial/TavonUpmix.h"

namespace qvapo {

/// Fills the output's speakers with scaled copies of the stereo input.
class CTavonSurround final : public CTavonUpmix, public CControlSinkStereoDuplication {
public:
    explicit CTavonSurround(CSurroundEngine& engine) : CTavonUpmix(engine) {}

    bool Init(uint32_t blockDuration) override;
    void CommitControls() override { Commit(); }
    void Process() override;
    const _AUDIOBUFFER* Render(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) override;

    /// Makes the gains jump to their targets.
    void Reset();

private:
    void setTargets();

    GainGlide front_;
    GainGlide rear_;
    GainGlide centre_;
    GainGlide backCentre_;
};

}  // namespace qvapo
