/*
 * Derives rear, centre and side signals from a stereo pair, or widens the pair for stereo
 * speakers. Process() prepares a block: it sets the gain targets and, on a new layout, a new rate
 * or a restart, designs the filter and clears the memory. Render() then glides from the current
 * gains to the targets within the block. It returns null if it has filled the output itself,
 * otherwise the buffer meant for the virtualizer. Each side owns its delay, allpass and filter
 * states, while the filter's coefficients and the gains are common to both.
 */
#include "DSP/LumoDSP/Spatial/Tavon1Upmix.h"

#include <algorithm>
#include <cmath>

#include "DSP/LumoDSP/Spatial/SurroundEngine.h"
#include "DSP/LumoDSP/Spatial/SurroundVirtualizer.h"
#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

// The two shares add up to 1: what the centre takes is missing from the fronts.
constexpr float kFrontShare = 0.9f;
constexpr float kCentreShare = 0.1f;
constexpr float kRearDirect = 0.8751f;
constexpr float kRearCross = 0.383f;
constexpr float kStereoCross = 0.2f;
constexpr float kAllpassCoefficient = 0.6465f;
constexpr float kDenormalGuard = 1e-8f;

constexpr FirstOrderSection kInitialSection{0.2321f, 0.0614f, -0.7065f};
constexpr float kRearShelfRadiansPerSecond = 50265.484f;  // 8 kHz
constexpr float kRearShelfGain = 0.1f;
constexpr float kStereoCrossoverRadiansPerSecond = 4398.23f;  // 700 Hz

/// The sides differ, so that a centred source does not gather in the middle of the rear.
struct RearDelays {
    float leftSeconds;
    float rightSeconds;
};

constexpr RearDelays kSpeakerDelays{0.01f, 0.011f};
constexpr RearDelays kStereoDelays{0.012f, 0.008f};

}  // namespace

bool CTavon1Upmix::Init(uint32_t blockDuration) {
    front_ = rearDirect_ = {1, 1};
    rearCross_ = centre_ = {};
    section_ = kInitialSection;
    for (Side* side : {&left_, &right_}) {
        side->delayFrames = 0;
        side->frontState = side->rearState = 0;
        side->allpass.a = kAllpassCoefficient;
    }
    return CTavonRealUpmix::Init(blockDuration);
}

void CTavon1Upmix::Process() {
    if (engine_.hasChanged(kEngineRoutingChanged) && engine_.outputMask() == kMaskStereo)
        configureVirtualizer(kMaskStereo);
    // Has to precede Reset(), which makes the gains jump to their targets. A change of balance
    // alone glides, whereas a new layout, a new rate or a restart begins at the final gains.
    setTargets();
    if (engine_.hasChanged(kEngineLayoutChanged | kEngineRateChanged | kEngineRestarted)) {
        design();
        Reset();
    }
}

void CTavon1Upmix::setTargets() {
    const uint32_t mask = engine_.outputMask();
    if (mask == kMaskStereo) {
        // The squares add up to 1, which keeps the power constant: balance -1 gives 1 and 0,
        // balance 0 gives 0.707 twice, balance 1 gives 0 and 1. The roots need a balance within
        // that range.
        front_.target = std::sqrt((1 - balance()) * 0.5f);
        rearDirect_.target = std::sqrt((1 + balance()) * 0.5f);
        return;
    }
    FrontRearGains gains(balance());
    if (withoutLfe(mask) == kMask3Point0) {
        gains.front = 1;
        gains.rear = 0;
    }
    // Quad has no centre, so the fronts keep their whole gain.
    front_.target = mask == kMaskQuad ? gains.front : kFrontShare * gains.front;
    centre_.target = mask == kMaskQuad ? 0 : kCentreShare * gains.front;
    rearDirect_.target = kRearDirect * gains.rear;
    rearCross_.target = kRearCross * gains.rear;
}

void CTavon1Upmix::design() {
    const auto rate = static_cast<float>(engine_.sampleRate());
    const bool stereo = engine_.outputMask() == kMaskStereo;
    // The ratio is the corner in radians per sample, 0.0916 for 700 Hz at 48000 Hz.
    section_ = stereo ? FirstOrderSection::lowpass(kStereoCrossoverRadiansPerSecond / rate)
                      : FirstOrderSection::highShelf(kRearShelfRadiansPerSecond / rate, kRearShelfGain);

    // Only rates far above 192 kHz ask for more than the lines hold beside a block.
    const auto longest = static_cast<float>(kDelayCapacity - work_.frames);
    const auto frames = [&](float seconds) {
        return static_cast<size_t>(std::lrint(std::min(rate * seconds, longest)));
    };
    // At 48000 Hz these become 576 and 384 frames for stereo, 480 and 528 for other layouts.
    const RearDelays delays = stereo ? kStereoDelays : kSpeakerDelays;
    left_.delayFrames = frames(delays.leftSeconds);
    right_.delayFrames = frames(delays.rightSeconds);
}

void CTavon1Upmix::Reset() {
    for (Side* side : {&left_, &right_}) {
        side->allpass.clearHistory();
        side->rearDelay.clear();
        side->frontState = side->rearState = 0;
    }
    finishGlides();
    virtualizer_.requestReset();
}

void CTavon1Upmix::finishGlides() {
    for (GainGlide* gain : {&front_, &rearDirect_, &rearCross_, &centre_})
        gain->arrive();
}

const _AUDIOBUFFER* CTavon1Upmix::Render(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) {
    float* const left = in.channels[kFrontLeft];
    float* const right = in.channels[kFrontRight];
    // Works in place, so the samples of the caller's input block are changed.
    g_pHspSystem->AddDenormalGuardInPlaceAlt(left, in.frames);
    g_pHspSystem->AddDenormalGuardInPlaceAlt(right, in.frames);

    const _AUDIOBUFFER* forVirtualizer = nullptr;
    if (engine_.outputMask() != kMaskStereo) {
        RenderSpeakers(out.channels, left, right, in.frames);
    } else if (engine_.passThrough()) {
        forVirtualizer = &in;
    } else {
        RenderStereo(left, right, in.frames);
        work_.frames = in.frames;
        forVirtualizer = &work_;
    }
    // RenderStereo() and renderRears() step copies of the gains. Without this the next block would
    // start from the old gains again.
    finishGlides();
    return forVirtualizer;
}

// The order counts, because between() mixes channels that are already written: the back centre
// needs the rears, the sides need fronts and backs, and the inner fronts need the centre.
void CTavon1Upmix::RenderSpeakers(const SpeakerSet& out, const float* left, const float* right, uint32_t n) {
    const uint32_t mask = engine_.outputMask();
    const auto between = [&](size_t slot, size_t first, size_t second) {
        g_pHspSystem->SumMinus3dB(out[slot], out[first], out[second], n);
    };

    front_.scale(out[kFrontLeft], left, n);
    front_.scale(out[kFrontRight], right, n);
    if (hasSpeaker(mask, kFrontCentre))
        centre_.sum(out[kFrontCentre], left, right, n);
    if (const std::optional<SpeakerPair> rear = rearPair(mask)) {
        renderRears(out[rear->left], out[rear->right], left, right, n);
        if (hasSpeaker(mask, kBackCentre))
            between(kBackCentre, rear->left, rear->right);
    }
    // The sides read the back pair, so rearPair() must have named that pair for such a layout.
    if (hasFourSurrounds(mask)) {
        between(kSideLeft, kFrontLeft, kBackLeft);
        between(kSideRight, kFrontRight, kBackRight);
    }
    if (hasPair(mask, kInnerFrontPair) && hasSpeaker(mask, kFrontCentre)) {
        between(kFrontLeftOfCentre, kFrontLeft, kFrontCentre);
        between(kFrontRightOfCentre, kFrontRight, kFrontCentre);
    }
}

void CTavon1Upmix::renderRears(float* rearLeft, float* rearRight, const float* left, const float* right,
                               uint32_t n) {
    // Local copies stay in registers, and the two sides' recursions overlap.
    const FirstOrderSection shelf = section_;
    const float directStep = rearDirect_.stepOver(n), crossStep = rearCross_.stepOver(n);
    float direct = rearDirect_.current, cross = rearCross_.current;
    float leftState = left_.rearState, rightState = right_.rearState;
    for (uint32_t i = 0; i < n; ++i, direct += directStep, cross += crossStep) {
        const float l = left[i], r = right[i];
        // Subtracting the other side weakens centred sound. With a rear gain of 1, equal inputs of
        // 1 give 0.8751 - 0.383 = 0.492 before the shelf, while 1 and -1 give 1.258.
        rearLeft[i] = shelf.step(l * direct - r * cross + kDenormalGuard, leftState);
        rearRight[i] = shelf.step(r * direct - l * cross + kDenormalGuard, rightState);
    }
    left_.rearState = leftState;
    right_.rearState = rightState;

    for (auto [side, rear] : {std::pair{&left_, rearLeft}, {&right_, rearRight}}) {
        side->rearDelay.DelayInPlace(rear, side->delayFrames, n);
        g_pHspSystem->ProcessAllpass1InPlace(rear, n, side->allpass);
    }
}

void CTavon1Upmix::RenderStereo(const float* left, const float* right, uint32_t n) {
    const auto rearFeed = [&](Side& side, float* rear, const float* own, const float* other) {
        // Equal inputs of 1 give 1 - 0.2 = 0.8. The back channels of work_ hold the feeds, so the
        // input pair stays intact for the loop below.
        dsp_multiply_add_scalar(rear, own, other, -kStereoCross, n);
        g_pHspSystem->ProcessAllpass1InPlace(rear, n, side.allpass);
        side.rearDelay.DelayInPlace(rear, side.delayFrames, n);
        return rear;
    };
    const float* const feedLeft = rearFeed(left_, work_.channels[kBackLeft], left, right);
    const float* const feedRight = rearFeed(right_, work_.channels[kBackRight], right, left);
    float* const outLeft = work_.channels[kFrontLeft];
    float* const outRight = work_.channels[kFrontRight];

    // The bass stays as it is. Above it the balance trades the input for the rear signal.
    const FirstOrderSection lowpass = section_;
    const float frontStep = front_.stepOver(n), rearStep = rearDirect_.stepOver(n);
    float front = front_.current, rear = rearDirect_.current;
    Side &l = left_, &r = right_;
    for (uint32_t i = 0; i < n; ++i, front += frontStep, rear += rearStep) {
        // Subtracting the lowpass leaves the feed's part above the crossover. Feed and input need
        // separate states, because the same filter runs over both.
        const float rearLeft = (feedLeft[i] - lowpass.step(feedLeft[i], l.rearState)) * rear;
        const float rearRight = (feedRight[i] - lowpass.step(feedRight[i], r.rearState)) * rear;
        const float bassLeft = lowpass.step(left[i], l.frontState);
        const float bassRight = lowpass.step(right[i], r.frontState);
        // The input's part equals bass + front * (input - bass). With a front gain of 0.707, an
        // input of 1 and a bass of 0.4 it is 0.4 + 0.424 = 0.824.
        outLeft[i] = front * left[i] + (1 - front) * bassLeft + rearLeft + kStereoCross * rearRight;
        // The rear signals enter with the opposite sign here, which widens them: a rearLeft of 1
        // alone adds 1 on the left and -0.2 on the right.
        outRight[i] = front * right[i] + (1 - front) * bassRight - rearRight - kStereoCross * rearLeft;
    }
}

}  // namespace qvapo
