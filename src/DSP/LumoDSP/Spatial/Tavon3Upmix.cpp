/*
 * Matches the engine's short blocks to the long, fixed block of the component. Process() turns
 * changes of route, rate and balance into settings; Render() queues the stereo input, runs the
 * component once a whole block has gathered, and plays its results from one queue for each
 * speaker. From a reset on, accumulated_ and readLag_ add up to blockSize_ after every Render(),
 * which keeps input and output in step. When the output is just the front pair, the result goes
 * into work_ for the virtualizer instead of out.
 */
#include "DSP/LumoDSP/Spatial/Tavon3Upmix.h"

#include <algorithm>
#include <utility>

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/LumoDSP/Spatial/SurroundEngine.h"
#include "DSP/LumoDSP/Spatial/SurroundVirtualizer.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

using Component = CTavon3UpmixComponent;

/// The speakers that the component does not know repeat a front channel.
Component::Channel channelFor(size_t slot) {
    switch (slot) {
        case kFrontRight:
        case kFrontRightOfCentre: return Component::kRight;
        case kFrontCentre: return Component::kCentre;
        case kBackLeft: return Component::kRearLeft;
        case kBackRight: return Component::kRearRight;
        case kBackCentre: return Component::kRearCentre;
        case kSideLeft: return Component::kLeftSide;
        case kSideRight: return Component::kRightSide;
        default: return Component::kLeft;
    }
}

}  // namespace

bool CTavon3UpmixNew::Init(uint32_t blockDuration) {
    accumulated_ = readLag_ = blockSize_ = 0;
    fadeIn_ = false;
    return CTavonRealUpmix::Init(blockDuration);
}

void CTavon3UpmixNew::Process() {
    const uint32_t mask = engine_.outputMask();
    const bool rerouted = engine_.hasChanged(kEngineRoutingChanged);
    if (rerouted && isFrontPairOnly(mask))
        configureVirtualizer(kMaskQuad);
    if (engine_.sampleRate() > Component::kMaxSampleRate)
        return;

    if (rerouted) {
        // A layout that cannot be rendered gets mask 0, so the speaker loops visit nothing.
        renderMask_ = isFrontPairOnly(mask) ? kMaskQuad : isRenderableLayout(mask) ? withoutLfe(mask) : 0;
        component_.Configure(engine_.sampleRate(), renderMask_,
                             isFrontPairOnly(mask) && !engine_.passThrough());
        blockSize_ = component_.blockFrames();
    }
    if (engine_.hasChanged(kEngineRestarted))
        fadeIn_ = true;
    // ResetBuffers() takes blockSize_ as the new lag, so it has to come after Configure().
    if (engine_.hasChanged(kEngineRateChanged | kEngineRestarted))
        ResetBuffers();
    component_.SetParameters(Component::kBalance, std::min(balance(), Component::kMaxBalance));
}

void CTavon3UpmixNew::ResetBuffers() {
    accumulated_ = 0;
    readLag_ = blockSize_;
    for (auto& fifo : inputFifo_)
        fifo.clear();
    for (auto& fifo : outputFifo_)
        fifo.clear();
    virtualizer_.requestReset();
}

const _AUDIOBUFFER* CTavon3UpmixNew::Render(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) {
    if (blockSize_ == 0)
        return nullptr;
    if (std::exchange(resetRequested_, false))
        ResetBuffers();

    const uint32_t n = in.frames;
    inputFifo_[0].Write(in.channels[kFrontLeft], n);
    inputFifo_[1].Write(in.channels[kFrontRight], n);
    accumulated_ += n;
    // With blocks of 480 frames and a blockSize_ of 1024, the third call reaches 1440, runs the
    // component and keeps 416 for later. One run a call is enough as long as n does not exceed
    // blockSize_.
    if (accumulated_ >= blockSize_)
        runComponent();

    const bool virtualized = isFrontPairOnly(engine_.outputMask());
    const SpeakerSet& target = virtualized ? work_.channels : out.channels;
    forEachSpeaker(renderMask_, [&](size_t slot) {
        outputFifo_[slot].Read(target[slot], readLag_, n);
        if (fadeIn_)
            g_pHspSystem->ScaleRampInPlace(target[slot], n, 0, 1 / static_cast<float>(n));
    });
    fadeIn_ = false;
    readLag_ -= n;
    work_.frames = n;
    return virtualized ? &work_ : nullptr;
}

void CTavon3UpmixNew::runComponent() {
    for (Component::Channel side : {Component::kLeft, Component::kRight}) {
        // Starts accumulated_ frames back, at the oldest input not yet used; what is newer stays
        // queued for the next run.
        inputFifo_[side].Read(component_.channel(side), accumulated_, blockSize_);
        g_pHspSystem->AddDenormalGuardInPlaceAlt(component_.channel(side), blockSize_);
    }
    component_.Render();
    forEachSpeaker(renderMask_, [&](size_t slot) {
        outputFifo_[slot].Write(component_.channel(channelFor(slot)), blockSize_);
    });
    accumulated_ -= blockSize_;
    readLag_ += blockSize_;
}

}  // namespace qvapo
