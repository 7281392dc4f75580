#pragma once

#include "DSP/Primitives/Hsp/FilterStates.h"
#include "Effects/VoiceEffects/Reverb/ReverbBlocks.h"

namespace qvapo {

/// The level and the tone of what enters the room. It takes no turn in the network's cross-fade: it glides
/// to new settings within one block. Processing thread.
class ReverbInputStage {
public:
    /// With `reset` the settings hold at once.
    void SetParams(const ReverbSettings& settings, bool reset);

    /// Appends a block to the line: silence without input, and a fade-in for the first block after that.
    void WriteInput(ReverbDelayLine& line, const float* in, bool hasInput, uint32_t n);

    void Clear();

private:
    ReverbGainRamp gain_;
    HspLowpass2GlideState lowPass_{.k = 1, .kTarget = 1};
    HspHighpass1GlideState highPass_{.g = 1, .gTarget = 1};
    bool hadInput_ = false;
};

}  // namespace qvapo
