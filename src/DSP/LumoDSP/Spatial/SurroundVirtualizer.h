#pragma once

#include "DSP/LumoDSP/Spatial/EarlyReflections.h"
#include "DSP/LumoDSP/Spatial/LayoutMixes.h"
#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/LumoDSP/Spatial/VirtualizerFilters.h"
#include "DSP/Primitives/AudioBuffer.h"
#include "DSP/Primitives/Hsp/FilterStates.h"

namespace qvapo {

/// Renders one speaker layout on another. For a stereo output it can place every input speaker as a
/// virtual source, either for two loudspeakers (the speaker path: surround pairs through head-related
/// filters and a crosstalk canceller, fronts untouched) or in a virtual room (the room path: all pairs
/// through head-related filters, early reflections, and an optional crosstalk canceller, the cross stage).
/// That needs 22050, 44100 or 48000 Hz. Everything else is a fixed mix.
///
/// AllocateWork() reserves all memory. From then on any call but FreeBuffers() may come from the
/// processing thread, one at a time. Settings take effect at the next block.
class CSurroundVirtualizer {
public:
    /// The cross stages of the room path.
    static constexpr uint32_t kModeNoCrossStage = 0;
    static constexpr uint32_t kModeNarrowSpeakers = 1;
    static constexpr uint32_t kModeStandardSpeakers = 2;

    /// Prepares for blocks of up to `frames`, and has the next block start afresh. Allocates only if it has
    /// never been called for as many frames. After a failure Process() renders nothing virtually.
    bool AllocateWork(uint32_t frames);
    void FreeBuffers();

    void SetSampleRate(uint32_t sampleRate) { change(sampleRate_, sampleRate, kRateChanged); }
    void SetMode(uint32_t mode) { change(mode_, mode, kModeChanged); }
    void SetTableMode(bool roomPath) { change(roomPath_, roomPath, kPathChanged); }

    /// Off: a stereo output is a plain downmix.
    void SetProcessStereo(bool virtualize) { change(processStereo_, virtualize, kProcessStereoChanged); }
    void SetLayouts(const StreamFormat& output, const StreamFormat& input);

    /// Has the next block start from silence.
    void requestReset() { resetRequest_ = true; }

    /// Takes the changed settings over; Process() does that by itself. False if memory is lacking.
    bool Configure();

    /// The speaker path needs a multiple of 4 frames, and at least 12. An output layout that
    /// isRenderableLayout() does not know leaves the output as it is.
    void Process(_AUDIOBUFFER& out, const _AUDIOBUFFER& in);

private:
    enum DirtyFlag : uint32_t {
        kLayoutsChanged = 0x1,
        kProcessStereoChanged = 0x2,
        kRateChanged = 0x4,
        kPathChanged = 0x8,
        kModeChanged = 0x10,
        kAllChanged = 0x1F
    };

    enum class Renderer { None, Virtual, Stereo, ThreeFronts, Quad, Remap };

    using FirHistory = std::array<float, kMaxVirtualizerTaps>;
    using PairHistory = std::array<FirHistory, 2>;

    template <class T>
    void change(T& setting, T value, DirtyFlag flag) {
        if (setting != value)
            dirtyFlags_ |= flag;
        setting = value;
    }

    void ReleaseLines();
    bool SelectRateTables(const RoomTiming& timing);
    void SetupAllpasses(uint32_t sampleRate);
    void ApplyMode(uint32_t mode);
    Renderer chooseRenderer() const;

    void ClearHistory();
    void ClearBuffer();

    void RenderLayoutE(const LayoutBlock& block);
    void RenderShufflerPair(const LayoutBlock& block, SpeakerPair pair, PairHistory& history,
                            const PairFilters& filters);
    void RenderEarlyReflections(const LayoutBlock& block);
    void renderBackCentre(const LayoutBlock& block);
    void renderCrossStage(const LayoutBlock& block);
    void DelayAndFilter(float* result, const float* in, uint32_t n, const FirTable& table,
                        FirHistory& history);

    float* workLine(size_t index) const { return work_.channels[index]; }

    uint32_t sampleRate_ = 0;
    uint32_t mode_ = kModeNoCrossStage;
    bool roomPath_ = false;
    bool processStereo_ = false;
    uint32_t outputMask_ = 0;
    uint32_t inputMask_ = 0;

    uint32_t dirtyFlags_ = 0;
    bool resetRequest_ = false;
    Renderer renderer_ = Renderer::None;
    const VirtualizerFilters* filters_ = nullptr;
    const CrossStageFilters* crossFilters_ = nullptr;  ///< null: no cross stage
    CAudioBuffer<float> work_;

    PairHistory frontHistory_{};
    PairHistory sideHistory_{};
    PairHistory backHistory_{};
    FirHistory centreHistory_{};

    std::array<CEarlyRefCircularBuffer, kReflectionLines> earlyLines_;
    std::array<float, 2> smoothState_{};
    std::array<CInterleavedAllpass, 2> diffuser_;

    HspCrossfeedState crossfeed_;
    PairHistory crossHistory_{};
    PairHistory crossFirHistory_{};
};

}  // namespace qvapo
