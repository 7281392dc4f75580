/*
 * Renders one block of stereo in place: channels_ holds the signal at every rate on the way, and a
 * lower rate simply fills less of each buffer. Render() splits the fronts down to the base rate,
 * turns them into windowed spectra for the steering, overlap-adds the results, and climbs back up,
 * shaping the rears at the mid rate in between. Configure() has to come first, because it fixes
 * the number of splits, the delays and the filters. scratch_ is shared by the splitting, combining
 * and transform steps, so nothing in it outlives a step.
 */
#include "DSP/LumoDSP/Spatial/Tavon3UpmixComponent.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/Primitives/Float4.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

using Component = CTavon3UpmixComponent;

constexpr uint32_t kBaseRate = 24000;
constexpr uint32_t kMidRate = 48000;
constexpr float kBalanceStep = 0.1f;

constexpr float kRotationCosine = 0.9510565f;  // 18 degrees
constexpr float kRotationSine = 0.30901699f;
constexpr float kRearDelayMs = 15;
constexpr float kRearShelfRadiansPerSecond = 50265.484f;  // 8 kHz
constexpr float kRearShelfGain = 0.31622777f;             // -10 dB

constexpr float kDecorrelatorGain = -0.6465f;
constexpr float kDelayStretch = 2.64f;
constexpr std::array kBackDelaysMs{1.8f * kDelayStretch, 1.4f * kDelayStretch};
constexpr std::array kSideDelaysMs{1.6f * kDelayStretch, 1.2f * kDelayStretch};
constexpr float kRearCentreDelayMs = 4.2240005f;

/// The rear signal's power is the same whether one pair plays it or two.
struct RearLevels {
    float back, side, lowBand;
};

// For two pairs, 0.9 squared plus 0.44 squared gives 1.004, close to the single pair's 1. lowBand
// goes to the steering, not to the pairs.
constexpr RearLevels kTwoPairLevels{0.9f, 0.44f, 0.4125f};
constexpr RearLevels kOnePairLevels{1, 1, 0.583363f};

constexpr float kPresenceGain = 1.4125375f;  // +3 dB
constexpr float kPresenceHighHz = 8000;
constexpr float kPresenceLowHz = 2368;
constexpr float kPresenceWidth = 2.5f;
constexpr float kPresenceLowestRate = 44100;

constexpr uint32_t kSurroundSpeakers = kBackPair.mask() | kSidePair.mask();

constexpr uint32_t channelBit(Component::Channel channel) { return 1u << channel; }

/// The channels beyond left and right that the steering must produce for a layout.
uint32_t steeredChannels(uint32_t speakerMask) {
    // One surround speaker is enough to ask for both rears, since the shaping mixes left and
    // right.
    return (hasSpeaker(speakerMask, kFrontCentre) ? channelBit(Component::kCentre) : 0) |
           (speakerMask & kSurroundSpeakers
                ? channelBit(Component::kRearLeft) | channelBit(Component::kRearRight)
                : 0);
}

/// The channels beyond left and right that a layout plays.
uint32_t playedChannels(uint32_t speakerMask) {
    constexpr std::array<std::pair<SpeakerSlot, Component::Channel>, 6> kChannelOf{{
        {kFrontCentre, Component::kCentre},
        {kBackLeft, Component::kRearLeft},
        {kBackRight, Component::kRearRight},
        {kBackCentre, Component::kRearCentre},
        {kSideLeft, Component::kLeftSide},
        {kSideRight, Component::kRightSide},
    }};
    uint32_t channels = 0;
    for (auto [slot, channel] : kChannelOf)
        channels |= hasSpeaker(speakerMask, slot) ? channelBit(channel) : 0;
    return channels;
}

/// The surround pairs' gain at a balance.
float rearGain(float balance) {
    // Interpolates between knots, then raises the level to the power 1.5. At balance 0.5 the level
    // is 1 - 0.3 x 0.5 / 0.7 = 0.786 and the gain 0.70; at -1 the gain is 2.62. The balance must
    // not exceed 1: past the last knot the level turns negative and its square root is not a
    // number.
    struct Knot {
        float balance, level;
    };
    constexpr std::array<Knot, 4> kCurve{{{-1, 1.9f}, {0, 1}, {0.7f, 0.7f}, {1, 0}}};
    size_t upper = 1;
    while (upper + 1 < kCurve.size() && balance > kCurve[upper].balance)
        ++upper;
    const Knot from = kCurve[upper - 1], to = kCurve[upper];
    const float level =
        std::lerp(from.level, to.level, (balance - from.balance) / (to.balance - from.balance));
    return level * std::sqrt(level);
}

}  // namespace

CTavon3UpmixComponent::CTavon3UpmixComponent() {
    // A frame holds the new hop before the old one, so the Hann window is rotated by half its length.
    const size_t length = window_.size();
    for (size_t i = 0; i < length; ++i) {
        const double phase = static_cast<double>((i + kHop) % length) / static_cast<double>(length - 1);
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase));
    }
    // A sample is windowed before and after the transform, in two successive frames: first in the
    // new half, then in the old one. The squares of both weights therefore add up, and this
    // divides them out. The factor runs from about 1 at the ends of the hop to about 2 in its
    // middle, so the divisor stays well away from zero.
    for (size_t i = 0; i < kHop; ++i)
        overlapNormaliser_[i] = 1 / (window_[i] * window_[i] + window_[i + kHop] * window_[i + kHop]);
}

void CTavon3UpmixComponent::Configure(uint32_t sampleRate, uint32_t speakerMask, bool forStereoSpeakers) {
    speakerMask_ = speakerMask;
    forStereoSpeakers_ = forStereoSpeakers;
    midRate_ = static_cast<float>(std::min(sampleRate, kMidRate));
    // Counts the halvings down to the base rate: 24 kHz needs none, 48 kHz one, 96 kHz two and 192
    // kHz three, giving blocks of 512 to 4096 frames.
    for (splits_ = 0; splits_ < kMaxSplits && sampleRate > kBaseRate << splits_;)
        ++splits_;

    clearSplitStages();
    frameHistory_ = {};
    overlap_ = {};

    const RearLevels levels =
        rearPair(speakerMask) && !hasFourSurrounds(speakerMask) ? kOnePairLevels : kTwoPairLevels;
    steering_.configure(static_cast<float>(std::min(sampleRate, kBaseRate)), levels.lowBand);
    backPair_.level = levels.back;
    sidePair_.level = levels.side;
    // The pairs play at balance 0 until glideBalance() next sees a change, which a call to
    // SetParameters() brings about.
    pairBalance_ = 0;
    configureRears();

    centrePresence_ = {};
    centrePresence_.SetDualPeaking(kPresenceGain, kPresenceHighHz, kPresenceWidth, kPresenceGain,
                                   kPresenceLowHz, kPresenceWidth, midRate_);
}

void CTavon3UpmixComponent::clearSplitStages() {
    for (SplitStage& stage : stages_) {
        // Splitter and combiner use the same two coefficient sets in exchanged places, so a change
        // to one needs the matching change to the other.
        stage.split.fill({{.coefs0 = kHalfBandSetP, .coefs1 = kHalfBandSetQ}, 0.5f});
        stage.combine.fill({.coefs0 = kHalfBandSetQ, .coefs1 = kHalfBandSetP});
        for (auto& band : stage.previousHighBand)
            band.fill(0);
    }
}

void CTavon3UpmixComponent::configureRears() {
    // Rounds down to even frame counts: at 48 kHz, 3.696 ms is 177.4 frames and becomes 176, while
    // the rear delay of 15 ms is 720. Needs midRate_, so Configure() sets that first.
    const auto frames = [&](float ms) { return evenFloor(ms * midRate_ / 1000); };
    rearDelayFrames_ = frames(kRearDelayMs);
    rearShelf_ = FirstOrderSection::highShelf(kRearShelfRadiansPerSecond / midRate_, kRearShelfGain);
    for (size_t side = 0; side < rear_.size(); ++side) {
        rear_[side].delay.clear();
        rear_[side].shelfState = 0;
        rear_[side].phaseShifter.clearHistory();
        backPair_.decorrelator[side].configure(kDecorrelatorGain, frames(kBackDelaysMs[side]));
        sidePair_.decorrelator[side].configure(kDecorrelatorGain, frames(kSideDelaysMs[side]));
    }
    rear_[kLeft].phaseShifter.LoadPresetA();
    rear_[kRight].phaseShifter.LoadPresetB();
    rearCentreDecorrelator_.configure(kDecorrelatorGain, frames(kRearCentreDelayMs));
}

void CTavon3UpmixComponent::SetParameters(uint32_t index, float value) {
    if (index != kBalance)
        return;
    balancePending_ = value;
    balanceChanged_ = true;
}

void CTavon3UpmixComponent::Render() {
    glideBalance();
    // Works from the highest rate down, because each stage splits the low band that the one before
    // left in the channel.
    for (uint32_t stage = splits_; stage-- > 0;)
        splitDown(stage);

    const uint32_t steered = steeredChannels(speakerMask_);
    const bool hasCentre = steered & channelBit(kCentre);
    const bool hasRears = steered & channelBit(kRearLeft);
    analyseFrame(kLeft);
    analyseFrame(kRight);
    steering_.steer({channel(kLeft), channel(kRight), hasCentre ? channel(kCentre) : nullptr,
                     hasRears ? channel(kRearLeft) : nullptr, hasRears ? channel(kRearRight) : nullptr});
    for (Channel which : {kLeft, kRight, kCentre, kRearLeft, kRearRight}) {
        if (which <= kRight || steered & channelBit(which))
            SynthesizeFrame(which);
    }

    // The first step up takes what the steering made, including rears that no speaker may play
    // directly: a layout with sides alone still derives them from the rears. The later steps run
    // after renderRears(), and so take the channels that the layout plays.
    if (splits_ > 0)
        combineUp(0, steered);
    const uint32_t midFrames = std::min(blockFrames(), 2 * kHop);
    if (hasRears)
        renderRears(midFrames);
    // At a mid rate of 16 kHz, for example, the upper peak would lie right at half the sampling
    // rate.
    if (hasCentre && midRate_ >= kPresenceLowestRate)
        g_pHspSystem->ProcessIIR4InPlace(channel(kCentre), midFrames, centrePresence_);

    for (uint32_t stage = 1; stage < splits_; ++stage)
        combineUp(stage, playedChannels(speakerMask_));
}

void CTavon3UpmixComponent::glideBalance() {
    // A new value becomes the target in one block and moves the balance from the next. Going from
    // 0.99 to 0.5, successive blocks play 0.99, 0.89, 0.79, 0.69 and 0.5: at 0.59 the rest is
    // under one step, so the last move takes it along.
    if (balanceCurrent_ != balanceTarget_) {
        const float step = std::clamp(balanceTarget_ - balanceCurrent_, -kBalanceStep, kBalanceStep);
        balanceCurrent_ = std::clamp(balanceCurrent_ + step, -1.0f, kMaxBalance);
        if (std::abs(balanceTarget_ - balanceCurrent_) < kBalanceStep)
            balanceCurrent_ = balanceTarget_;
        balanceChanged_ = true;
    }
    if (balanceChanged_) {
        balanceTarget_ = balancePending_;
        balanceChanged_ = false;
        pairBalance_ = balanceCurrent_;
    }
}

void CTavon3UpmixComponent::splitDown(uint32_t stage) {
    const uint32_t bandFrames = kHop << stage;
    SplitStage& at = stages_[stage];
    for (Channel side : {kLeft, kRight}) {
        g_pHspSystem->BandSplit4x4(scratch_.data(), at.highBand[side].data(), channel(side), 2 * bandFrames,
                                   at.split[side]);
        // The low band replaces the start of the channel, and the high band waits in the stage for
        // combineUp(). At 192 kHz, stage 2 turns 4096 frames into 2048 of each.
        std::copy_n(scratch_.data(), bandFrames, channel(side));
    }
}

void CTavon3UpmixComponent::combineUp(uint32_t stage, uint32_t derivedChannels) {
    // This many frames last as long as one hop at the base rate, whatever the stage, so one stored
    // high band a stage matches the delay.
    const uint32_t bandFrames = kHop << stage;
    SplitStage& at = stages_[stage];
    for (Channel side : {kLeft, kRight}) {
        // The overlap-add has kept the low band back by a block, so the high band waits as long.
        std::copy_n(channel(side), bandFrames, scratch_.data());
        g_pHspSystem->BandCombine4x4(channel(side), scratch_.data(), at.previousHighBand[side].data(),
                                     bandFrames, at.combine[side]);
        // Has to follow the combining, which still needs the band from the block before.
        std::copy_n(at.highBand[side].data(), bandFrames, at.previousHighBand[side].data());
    }
    // These channels have no upper band to rejoin, so they are only interpolated to the doubled
    // rate.
    for (Channel which : {kCentre, kRearLeft, kRearRight, kRearCentre, kLeftSide, kRightSide}) {
        if (derivedChannels & channelBit(which)) {
            std::copy_n(channel(which), bandFrames, scratch_.data());
            g_pHspSystem->BandInterpolate4x4(channel(which), scratch_.data(), bandFrames, at.combine[which]);
        }
    }
}

void CTavon3UpmixComponent::analyseFrame(Channel side) {
    float* const frame = channel(side);
    // The order matters: the old hop leaves the history before the new one overwrites it, and the
    // new hop is saved before the window changes it in place.
    std::copy_n(frameHistory_[side].data(), kHop, frame + kHop);
    std::copy_n(frame, kHop, frameHistory_[side].data());
    g_pHspSystem->MultiplyInPlace(frame, window_.data(), 2 * kHop);
    g_pHspSystem->RealFftForward1024(frame, scratch_.data());
}

void CTavon3UpmixComponent::SynthesizeFrame(Channel which) {
    float* const frame = channel(which);
    g_pHspSystem->RealFftInverse1024(frame, scratch_.data());

    float* const overlap = overlap_[which].data();
    const float* const window = window_.data();
    const float* const normaliser = overlapNormaliser_.data();
    forEachSample(kHop, [=](auto at) {
        // The old half of this frame completes the hop whose first part the last frame left in
        // overlap. The new half is then stored for the next frame, before the finished hop
        // overwrites it in the buffer. What comes out is thus the input of one hop ago.
        const auto finished = at.load(frame + kHop) * at.load(window + kHop) + at.load(overlap);
        at.store(overlap, at.load(frame) * at.load(window));
        at.store(frame, finished * at.load(normaliser));
    });
}

void CTavon3UpmixComponent::renderRears(uint32_t n) {
    ShapeRear(n);
    if (forStereoSpeakers_) {
        g_pHspSystem->ProcessIIR4InPlace(channel(kRearLeft), n, rear_[kLeft].phaseShifter);
        g_pHspSystem->ProcessIIR4InPlace(channel(kRearRight), n, rear_[kRight].phaseShifter);
    }

    // The sides go first, because the back pair works in place on the signal that both start from.
    const bool hasBacks = speakerMask_ & kBackPair.mask();
    if (speakerMask_ & kSidePair.mask())
        RenderSpeakerPair(sidePair_, kLeftSide, kRightSide, n);
    if (hasBacks)
        RenderSpeakerPair(backPair_, kRearLeft, kRearRight, n);

    if (hasSpeaker(speakerMask_, kBackCentre)) {
        // Built from a pair that is already decorrelated and scaled, so it follows the balance
        // without a gain of its own. The sides stand in when there are no backs.
        float* const centre = channel(kRearCentre);
        g_pHspSystem->SumMinus3dB(centre, channel(hasBacks ? kRearRight : kRightSide),
                                  channel(hasBacks ? kRearLeft : kLeftSide), n);
        rearCentreDecorrelator_.process(centre, centre, n);
    }
}

/// Takes out some of what the rears share, then delays and dulls them so that the fronts keep the image.
void CTavon3UpmixComponent::ShapeRear(uint32_t n) {
    float* const left = channel(kRearLeft);
    float* const right = channel(kRearRight);
    forEachSample(n, [=](auto at) {
        // Both sides are loaded before either is stored, since each needs the other's unchanged
        // value. A part equal in both keeps 0.951 - 0.309 = 0.642 of its level, while a part of
        // opposite sign grows to 1.26.
        const auto l = at.load(left), r = at.load(right);
        at.store(left, kRotationCosine * l - kRotationSine * r);
        at.store(right, kRotationCosine * r - kRotationSine * l);
    });
    rear_[kLeft].delay.DelayInPlace(left, rearDelayFrames_, n);
    rear_[kRight].delay.DelayInPlace(right, rearDelayFrames_, n);

    const FirstOrderSection shelf = rearShelf_;
    float leftState = rear_[kLeft].shelfState, rightState = rear_[kRight].shelfState;
    for (uint32_t i = 0; i < n; ++i) {
        left[i] = shelf.step(left[i], leftState);
        right[i] = shelf.step(right[i], rightState);
    }
    // Without this the shelf would start every block from a stale state and click at the joins.
    rear_[kLeft].shelfState = leftState;
    rear_[kRight].shelfState = rightState;
}

void CTavon3UpmixComponent::RenderSpeakerPair(SurroundPair& pair, Channel left, Channel right, uint32_t n) {
    // Constant over the block; the small steps of glideBalance() limit the jump between blocks.
    // With two pairs at balance 0.5, the sides get 0.70 x 0.44 = 0.31.
    const float gain = rearGain(pairBalance_) * pair.level;
    pair.decorrelator[kLeft].process(channel(left), channel(kRearLeft), n);
    pair.decorrelator[kRight].process(channel(right), channel(kRearRight), n);
    g_pHspSystem->ScaleInPlace(channel(left), n, gain);
    g_pHspSystem->ScaleInPlace(channel(right), n, gain);
}

}  // namespace qvapo
