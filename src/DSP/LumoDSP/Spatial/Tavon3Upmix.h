#pragma once

#include "DSP/LumoDSP/Spatial/Tavon3UpmixComponent.h"
#include "DSP/LumoDSP/Spatial/TavonUpmix.h"
#include "DSP/Primitives/DelayBuffer.h"

namespace qvapo {

/// The band-split upmixer: gathers the engine's short blocks into the long ones of CTavon3UpmixComponent
/// and deals the results out again. For a stereo output it renders quad for the virtualizer.
class CTavon3UpmixNew final : public CTavonRealUpmix {
public:
    CTavon3UpmixNew(CSurroundEngine& engine, CSurroundVirtualizer& virtualizer)
        : CTavonRealUpmix(engine, virtualizer) {}

    bool Init(uint32_t blockDuration) override;
    void Process() override;
    void RequestReset() override { resetRequested_ = true; }
    const _AUDIOBUFFER* Render(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) override;

    /// One block to gather, and one inside the component.
    uint32_t GetLatency() const override { return 2 * blockSize_; }

private:
    void ResetBuffers();
    void runComponent();

    std::array<CDelayBuffer<float, 5120>, 2> inputFifo_;
    std::array<CDelayBuffer<float, 9216>, kSpeakerSlots> outputFifo_;
    uint32_t accumulated_ = 0;  ///< input frames that the component has not seen
    uint32_t readLag_ = 0;      ///< output frames that have not been delivered
    uint32_t blockSize_ = 0;    ///< 0 until the component is configured
    uint32_t renderMask_ = 0;
    bool fadeIn_ = false;
    bool resetRequested_ = false;
    CTavon3UpmixComponent component_;
};

}  // namespace qvapo
