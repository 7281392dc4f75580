#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/Spatial/DelayAllpass.h"
#include "DSP/LumoDSP/Spatial/FirstOrderSection.h"
#include "DSP/LumoDSP/Spatial/Tavon3Steering.h"
#include "DSP/Primitives/DelayBuffer.h"
#include "DSP/Primitives/Hsp/FilterStates.h"

namespace qvapo {

/// Turns blocks of stereo into up to eight channels, one block late.
///
/// Half-band filters split the input down to a base rate of at most 24 kHz, where Tavon3Steering shares out
/// each short-time spectrum. On the way back up the fronts get their upper bands again; the centre and the
/// rears do without. The rears are shaped at the mid rate of at most 48 kHz.
///
/// All memory is inside the object. Processing thread.
class CTavon3UpmixComponent {
public:
    enum Channel : size_t {
        kLeft,
        kRight,
        kCentre,
        kRearLeft,
        kRearRight,
        kRearCentre,
        kLeftSide,
        kRightSide,
        kChannels
    };

    /// The only parameter: from -1 (loudest rears) to kMaxBalance (almost none).
    static constexpr uint32_t kBalance = 0;
    static constexpr float kMaxBalance = 0.99f;
    static constexpr uint32_t kMaxSampleRate = 192000;

    CTavon3UpmixComponent();

    /// Designs everything and forgets the signal, but not the balance. `forStereoSpeakers` sets the rears
    /// 90 degrees apart, so that they neither add nor cancel when the virtualizer folds them down.
    void Configure(uint32_t sampleRate, uint32_t speakerMask, bool forStereoSpeakers);

    /// The balance glides there by 0.1 a block.
    void SetParameters(uint32_t index, float value);

    uint32_t blockFrames() const { return kHop << splits_; }

    /// Write a block into kLeft and kRight, call Render(), and read the channels that the mask has.
    float* channel(Channel which) { return channels_[which].data(); }
    void Render();

private:
    static constexpr uint32_t kHop = Tavon3Steering::kBins;
    static constexpr uint32_t kMaxSplits = 3;
    static constexpr uint32_t kMaxBlockFrames = kHop << kMaxSplits;
    static constexpr size_t kSteeredChannels = kRearRight + 1;

    template <size_t N>
    struct alignas(16) Samples : std::array<float, N> {};

    /// Between two rates an octave apart. Stage 0 is next to the base rate.
    struct SplitStage {
        std::array<CHspBandSplitState<float, 4, 4>, 2> split;
        std::array<CHspBandCombState<float, 4, 4>, kChannels> combine;
        std::array<Samples<kMaxBlockFrames / 2>, 2> highBand;
        std::array<Samples<kMaxBlockFrames / 2>, 2> previousHighBand;
    };

    struct RearSide {
        CDelayBuffer<float, 2048> delay;
        float shelfState = 0;
        CHspIIR4State phaseShifter;
    };

    using Decorrelator = DelayAllpass<480>;

    struct SurroundPair {
        std::array<Decorrelator, 2> decorrelator;
        float level = 0;
    };

    void clearSplitStages();
    void configureRears();

    void glideBalance();
    void splitDown(uint32_t stage);
    void combineUp(uint32_t stage, uint32_t derivedChannels);
    void analyseFrame(Channel side);
    void SynthesizeFrame(Channel which);
    void renderRears(uint32_t n);
    void ShapeRear(uint32_t n);
    void RenderSpeakerPair(SurroundPair& pair, Channel left, Channel right, uint32_t n);

    float midRate_ = 0;
    uint32_t splits_ = 0;
    uint32_t speakerMask_ = 0;
    bool forStereoSpeakers_ = false;

    float balancePending_ = kMaxBalance;
    float balanceTarget_ = kMaxBalance;
    float balanceCurrent_ = kMaxBalance;
    bool balanceChanged_ = false;
    float pairBalance_ = 0;  ///< what the surround pairs play

    std::array<Samples<kMaxBlockFrames>, kChannels> channels_{};
    Samples<kMaxBlockFrames> scratch_{};
    std::array<SplitStage, kMaxSplits> stages_{};

    Samples<2 * kHop> window_;
    Samples<kHop> overlapNormaliser_;
    std::array<Samples<kHop>, 2> frameHistory_{};
    std::array<Samples<kHop>, kSteeredChannels> overlap_{};
    Tavon3Steering steering_;

    std::array<RearSide, 2> rear_;
    size_t rearDelayFrames_ = 0;
    FirstOrderSection rearShelf_;
    SurroundPair backPair_;
    SurroundPair sidePair_;
    Decorrelator rearCentreDecorrelator_;
    CHspIIR4State centrePresence_;
};

}  // namespace qvapo
