/*
 * Renders a block for one speaker layout on another, by a fixed mix or, for a stereo output, with
 * virtual sources. The setters merely raise dirty flags; at the next block Process() has
 * Configure() fetch the filters and choose the renderer, clears the signal memory and then
 * renders. The virtual renderer accumulates filtered speakers in the two front outputs, so the
 * order of its steps matters. The work lines are scratch, while the histories carry samples from
 * block to block. Virtual rendering needs AllocateWork() first, because filters_ stays null as
 * long as work_ is unallocated.
 */
#include "DSP/LumoDSP/Spatial/SurroundVirtualizer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "DSP/LumoDSP/Spatial/CrossfeedTables.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

constexpr float kDiffuserGain = 0.6f;
constexpr double kDiffuserSeconds = 256.0 / 48000;

/// FirFilter() takes a pointer to the sample before its window, so the window starts a vector further on.
constexpr uint32_t kWindowOffset = 4;

/// Lays `taps` samples of history and the block (silence if null) end to end, and updates the history.
void fillWindow(float* window, float* history, size_t taps, const float* in, size_t n) {
    std::copy_n(history, taps, window);
    if (in)
        std::copy_n(in, n, window + taps);
    else
        std::fill_n(window + taps, n, 0.0f);
    // The last `taps` samples start at index `n`, also for blocks shorter than the filter: with
    // 128 taps and 32 frames, 96 old samples and the 32 new ones are kept.
    std::copy_n(window + n, taps, history);
}

/// The walls' loss of treble. Both channels share one loop, so that their recursions overlap.
void SmoothInPlace(float* left, float* right, size_t n, std::array<float, 2>& state) {
    auto [l, r] = state;
    for (size_t i = 0; i < n; ++i) {
        // Each output is the mean of the input and the previous output, so a steady level passes
        // unchanged and a single 1 comes out as 0.5, 0.25, 0.125.
        left[i] = l = 0.5f * (l + left[i]);
        right[i] = r = 0.5f * (r + right[i]);
    }
    state = {l, r};
}

uint32_t tapsOf(const FirTable& table) { return static_cast<uint32_t>(table.size()); }

}  // namespace

bool CSurroundVirtualizer::AllocateWork(uint32_t frames) {
    dirtyFlags_ = kAllChanged;
    const uint32_t lineFrames = kWindowOffset + kMaxVirtualizerTaps + frames;
    if (work_.frames >= lineFrames)
        return true;

    // Designing the filters and building the largest room now leaves nothing to allocate later.
    const RoomTiming& largest = kRoomTimings.front();
    try {
        virtualizerFilters(largest.sampleRate);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The work lines come last: on a first call, Configure() finds them allocated, and so asks for
    // filters, only if the filters and the room were ready before.
    return SelectRateTables(largest) && work_.allocate(lineFrames);
}

void CSurroundVirtualizer::FreeBuffers() {
    for (CEarlyRefCircularBuffer& line : earlyLines_)
        line.Free();
    work_ = {};
    // Makes the next Configure() look at the emptied work_ and drop filters_ and crossFilters_, so
    // that a stereo output falls back to the downmix.
    dirtyFlags_ = kAllChanged;
}

void CSurroundVirtualizer::ReleaseLines() {
    for (CEarlyRefCircularBuffer& line : earlyLines_)
        line.discard();
}

void CSurroundVirtualizer::SetLayouts(const StreamFormat& output, const StreamFormat& input) {
    outputMask_ = output.channelMask;
    inputMask_ = firstSpeakers(input.channelMask, input.channels);
    dirtyFlags_ |= kLayoutsChanged;
}

// Requests the reset first, so that histories filled under the old settings never meet the new
// filters. A false return leaves the dirty flags up: Process() writes no samples for this block
// and tries again at the next.
bool CSurroundVirtualizer::Configure() {
    resetRequest_ = true;
    if (dirtyFlags_ & (kRateChanged | kPathChanged | kModeChanged)) {
        ReleaseLines();
        filters_ = work_.isAllocated() ? virtualizerFilters(sampleRate_) : nullptr;
        ApplyMode(mode_);
        // The speaker path needs no reflection lines. On the room path a rate that has filters
        // must also have an entry in kRoomTimings, as the search result is used directly.
        if (filters_ && roomPath_ &&
            !SelectRateTables(*std::ranges::find(kRoomTimings, sampleRate_, &RoomTiming::sampleRate)))
            return false;
    }
    renderer_ = chooseRenderer();
    dirtyFlags_ = 0;
    return true;
}

bool CSurroundVirtualizer::SelectRateTables(const RoomTiming& timing) {
    for (size_t i = 0; i < kReflectionLines; ++i) {
        if (!earlyLines_[i].Allocate(timing.lineFrames[i]))
            return false;
        earlyLines_[i].setTaps(timing.delays[i], kReflectionGains[i]);
    }
    SetupAllpasses(timing.sampleRate);
    return diffuser_[0].Reserve(1) && diffuser_[1].Reserve(1);
}

void CSurroundVirtualizer::SetupAllpasses(uint32_t sampleRate) {
    // The delay is about 5.33 ms, which rounds to 256 frames at 48000 Hz, 235 at 44100 and 118 at
    // 22050.
    for (CInterleavedAllpass& allpass : diffuser_)
        allpass.SetGainAndDelay(kDiffuserGain,
                                static_cast<int32_t>(std::lround(sampleRate * kDiffuserSeconds)));
}

// Any mode but the first two selects the standard speakers here. On the room path, though,
// chooseRenderer() turns down modes above 2, so mode 3 gives the plain downmix.
void CSurroundVirtualizer::ApplyMode(uint32_t mode) {
    if (!filters_ || !roomPath_ || mode == kModeNoCrossStage)
        crossFilters_ = nullptr;
    else
        crossFilters_ = mode == kModeNarrowSpeakers ? &filters_->narrowSpeakers : &filters_->standardSpeakers;
}

CSurroundVirtualizer::Renderer CSurroundVirtualizer::chooseRenderer() const {
    if (!isRenderableLayout(outputMask_))
        return Renderer::None;
    switch (withoutLfe(outputMask_)) {
        case kMaskStereo: {
            const bool pathExists = filters_ && (!roomPath_ || mode_ <= kModeStandardSpeakers);
            return processStereo_ && pathExists ? Renderer::Virtual : Renderer::Stereo;
        }
        case kMask3Point0: return Renderer::ThreeFronts;
        case kMaskQuad: return Renderer::Quad;
        default: return Renderer::Remap;
    }
}

void CSurroundVirtualizer::ClearHistory() {
    frontHistory_ = sideHistory_ = backHistory_ = {};
    centreHistory_ = {};
    for (CEarlyRefCircularBuffer& line : earlyLines_)
        line.clear();
    smoothState_ = {};
    for (CInterleavedAllpass& allpass : diffuser_)
        allpass.Clear();
}

void CSurroundVirtualizer::ClearBuffer() { crossHistory_ = crossFirHistory_ = {}; }

void CSurroundVirtualizer::Process(_AUDIOBUFFER& out, const _AUDIOBUFFER& in) {
    out.frames = in.frames;
    if (dirtyFlags_ != 0 && !Configure())
        return;
    // Follows Configure(), which raises the request itself, so that a new rate reaches the
    // crossfeed's tables before anything is rendered at it.
    if (std::exchange(resetRequest_, false)) {
        ClearHistory();
        ClearBuffer();
        SelectRateBiquadTables(crossfeed_, sampleRate_);
    }

    const LayoutBlock block{out.channels, outputMask_, in.channels, inputMask_, in.frames};
    switch (renderer_) {
        case Renderer::None: return;
        case Renderer::Virtual: RenderLayoutE(block); break;
        case Renderer::Stereo: RenderLayoutB(block); break;
        case Renderer::ThreeFronts: RenderLayoutC(block); break;
        case Renderer::Quad: RenderLayoutD(block); break;
        case Renderer::Remap: RenderLayoutA(block); break;
    }
    FoldInnerFronts(block);
}

void CSurroundVirtualizer::RenderLayoutE(const LayoutBlock& block) {
    // RenderShufflerPair() adds to the outputs, so they have to start from zero.
    block.clear(kFrontLeft);
    block.clear(kFrontRight);
    if (hasPair(inputMask_, kBackPair))
        RenderShufflerPair(block, kBackPair, backHistory_, filters_->back);
    if (hasPair(inputMask_, kSidePair))
        RenderShufflerPair(block, kSidePair, sideHistory_, filters_->side);

    if (roomPath_) {
        RenderShufflerPair(block, kFrontPair, frontHistory_, filters_->front);
        RenderEarlyReflections(block);
    } else {
        // Only the surrounds are in the outputs at this point. The fronts are added after the
        // crossfeed and so bypass it.
        g_pHspSystem->CrossfeedStereo(block.out[kFrontLeft], block.out[kFrontRight], workLine(0), workLine(1),
                                      block.frames, crossfeed_);
        block.add(kFrontLeft, kFrontLeft);
        block.add(kFrontRight, kFrontRight);
    }

    block.addPhantomCentre(kFrontCentre);
    if (hasSpeaker(inputMask_, kBackCentre))
        renderBackCentre(block);
    block.addPhantomCentre(kTopCentre);
    // Comes last, because it filters the finished stereo sum. On the speaker path crossFilters_ is
    // null.
    if (crossFilters_)
        renderCrossStage(block);
}

void CSurroundVirtualizer::RenderShufflerPair(const LayoutBlock& block, SpeakerPair pair,
                                              PairHistory& history, const PairFilters& filters) {
    // The count is used for both tables, so the difference table must be as long as the sum table.
    const uint32_t taps = tapsOf(filters.sum);
    // A missing speaker becomes null, which fillWindow() turns into silence, so the other speaker
    // of the pair is still rendered.
    const auto input = [&](size_t slot) { return hasSpeaker(inputMask_, slot) ? block.in[slot] : nullptr; };
    fillWindow(workLine(0), history[0].data(), taps, input(pair.left), block.frames);
    fillWindow(workLine(1), history[1].data(), taps, input(pair.right), block.frames);
    g_pHspSystem->ShufflerFirAccumulate(block.out[kFrontLeft], block.out[kFrontRight], workLine(0),
                                        workLine(1), filters.sum.data(), filters.difference.data(), taps,
                                        block.frames);
}

void CSurroundVirtualizer::RenderEarlyReflections(const LayoutBlock& block) {
    const uint32_t n = block.frames;
    float* const left = workLine(0);
    float* const right = workLine(1);
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
    for (size_t i = 0; i < kReflectionLines; ++i) {
        // A skipped line keeps its contents, but sources come and go only through SetLayouts(),
        // whose flag leads to a reset.
        if (hasSpeaker(inputMask_, kReflectionSources[i]))
            earlyLines_[i].addReflections(left, right, block.in[kReflectionSources[i]], n);
    }

    SmoothInPlace(left, right, n, smoothState_);
    diffuser_[0].Process(left, n, 1);
    diffuser_[1].Process(right, n, 1);
    g_pHspSystem->Mix(block.out[kFrontLeft], left, n);
    g_pHspSystem->Mix(block.out[kFrontRight], right, n);
}

void CSurroundVirtualizer::renderBackCentre(const LayoutBlock& block) {
    const FirTable& table = roomPath_ ? filters_->roomBackCentre : filters_->speakerBackCentre;
    // Both ears get the same signal from a source straight behind, so one filter run serves both
    // outputs.
    DelayAndFilter(workLine(0), block.in[kBackCentre], block.frames, table, centreHistory_);
    g_pHspSystem->Mix(block.out[kFrontLeft], workLine(0), block.frames);
    g_pHspSystem->Mix(block.out[kFrontRight], workLine(0), block.frames);
}

void CSurroundVirtualizer::renderCrossStage(const LayoutBlock& block) {
    const auto& [recursion, feedForward] = *crossFilters_;
    float* const left = block.out[kFrontLeft];
    float* const right = block.out[kFrontRight];
    DelayAndFilter(workLine(0), left, block.frames, feedForward, crossFirHistory_[0]);
    DelayAndFilter(workLine(1), right, block.frames, feedForward, crossFirHistory_[1]);
    g_pHspSystem->CrossCoupledRecursiveFir(workLine(0), workLine(1), left, right, crossHistory_[0].data(),
                                           crossHistory_[1].data(), block.frames, recursion.data(),
                                           tapsOf(recursion), workLine(2), workLine(3));
}

/// Like the pairs' filters, one sample late. Uses work line 2.
void CSurroundVirtualizer::DelayAndFilter(float* result, const float* in, uint32_t n, const FirTable& table,
                                          FirHistory& history) {
    float* const window = workLine(2) + kWindowOffset;
    fillWindow(window, history.data(), table.size(), in, n);
    // With `window - 1` the filter starts on window[0] to window[taps - 1], all of it history, so
    // in[0] first counts in result[1]. kWindowOffset keeps that earlier address inside the work
    // line.
    g_pHspSystem->FirFilter(result, window - 1, table.data(), tapsOf(table), n);
}

}  // namespace qvapo
