#pragma once

#include "DSP/LumoDSP/Spatial/FirstOrderSection.h"
#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/LumoDSP/Spatial/TavonUpmix.h"
#include "DSP/Primitives/DelayBuffer.h"
#include "DSP/Primitives/Hsp/FilterStates.h"

namespace qvapo {

/// The matrix upmixer. Each rear channel is its own side less some of the other, dulled, delayed by about
/// 10 ms so that the fronts keep the image, and all-passed. For stereo speakers the same kind of rear signal
/// is folded back into the pair to widen it; for headphones the virtualizer gets the input as it is.
class CTavon1Upmix final : public CTavonRealUpmix {
public:
    CTavon1Upmix(CSurroundEngine& engine, CSurroundVirtualizer& virtualizer)
        : CTavonRealUpmix(engine, virtualizer) {}

    bool Init(uint32_t blockDuration) override;
    void Process() override;
    const _AUDIOBUFFER* Render(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) override;

    /// Clears the signal memory, the virtualizer's too, and makes the gains jump to their targets.
    void Reset();

private:
    static constexpr size_t kDelayCapacity = 4096;

    struct Side {
        CDelayBuffer<float, kDelayCapacity> rearDelay;
        size_t delayFrames = 0;
        CHspAPFStateF allpass;
        float frontState = 0;  ///< of the section
        float rearState = 0;
    };

    void setTargets();
    void design();
    void finishGlides();

    void RenderSpeakers(const SpeakerSet& out, const float* left, const float* right, uint32_t n);
    void renderRears(float* rearLeft, float* rearRight, const float* left, const float* right, uint32_t n);
    void RenderStereo(const float* left, const float* right, uint32_t n);

    Side left_;
    Side right_;
    FirstOrderSection section_;  ///< the rears' shelf; on stereo, the crossover below which nothing widens
    GainGlide front_;
    GainGlide rearDirect_;
    GainGlide rearCross_;
    GainGlide centre_;
};

}  // namespace qvapo
