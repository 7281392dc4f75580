/*
 * Raises the bass or treble of the front channels for a moment when that band of their mid signal
 * jumps. Read() pulls a block from upstream and works on it in place, in steps of 128 frames: each
 * step is first analysed, which sets the boosts and designs the shelves, and then the fronts are
 * filtered in overlapping frames while the other speakers are delayed. Fixed shelves follow over
 * the whole steps. Setters and state changes just raise flags that the next processed block acts
 * on, and the format calls choose the tables for the rate.
 */
#include "DSP/LumoDSP/EqDynamics/Vantrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "DSP/Primitives/Hsp/HspSystem.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

constexpr uint32_t kStepFrames = CVantrix::kStepFrames;
constexpr uint32_t kFrameFrames = 2 * kStepFrames;
constexpr uint64_t kDurationUnitsPerSecond = 10'000'000;

/// The newest levels are the onset itself, so they do not count as what it must stand out from.
constexpr size_t kNewestStepsIgnored = 5;

/// So high that the start of a stream is no onset.
constexpr float kStartLevel = 2.0f;

// Scratch channels of `analysis_`. Both band filters read the mid signal, so it must stay intact
// until both are measured.
enum AnalysisChannel : size_t { kMid, kLowBand, kHighBand };

/// A frame is weighted with a Hann window before and after its filters. The squares of two overlapping
/// windows do not add up to 1, which `correction` makes good.
struct Windows {
    std::array<float, kFrameFrames> hann;
    std::array<float, kStepFrames> correction;
};

// At i = 0 the squares are 0 and 1 and the correction is 1; at i = 64 both windows are 0.5, so it
// is 1 / (0.25 + 0.25) = 2. The sum never falls below 0.5, so the division is sound.
const Windows kWindows = []() noexcept {
    Windows w;
    for (uint32_t i = 0; i < kFrameFrames; ++i)
        w.hann[i] = static_cast<float>(std::pow(std::sin(std::numbers::pi * i / kFrameFrames), 2));
    for (uint32_t i = 0; i < kStepFrames; ++i) {
        const float rising = w.hann[i];
        const float falling = w.hann[i + kStepFrames];
        w.correction[i] = 1.0f / (rising * rising + falling * falling);
    }
    return w;
}();

// Swaps the coefficients but keeps the filter's memory, so that a running signal goes on without a
// break.
void redesign(CHspIIR2State& filter, const dsp_biquad_coefs& c) {
    filter = {c.negA1, c.negA2, c.b0, c.b1, c.b2, filter.w1, filter.w2};
}

}  // namespace

// The status stays a refusal until both the sample type and the rate have been accepted.
CVantrix::CVantrix(StreamStatus& status, CStreamingSource& upstream, uint32_t blockDuration)
    : CStreamingSink(upstream), blockDuration_(blockDuration) {
    status = kStreamNotSupported;
    if (sinkFormat_.sampleType != kSampleTypeFloat)
        return;
    sourceFormat_ = sinkFormat_;
    if (ConfigureForRate(sinkFormat_.sampleRate))
        status = kStreamOk;
}

// ---- Formats and state

StreamStatus CVantrix::SetState(int state) {
    if (!downstream())
        return kStreamUnsuccessful;
    // Or-ed in, so that a reset already asked for survives a change to another state.
    resetPending_ |= state == kStreamRunning;
    return passStateOn(state);
}

// Takes a format from the input side. The output keeps its own sample type, and downstream must
// accept the result before anything here changes.
StreamStatus CVantrix::SetFormat(const StreamFormat& format) {
    if (format.sampleType != kSampleTypeFloat)
        return kStreamNotSupported;
    if (state_ == kStreamRunning)
        return kStreamInvalidDeviceState;

    StreamFormat proposal = format;
    proposal.sampleType = sourceFormat_.sampleType;
    StreamStatus status = kStreamOk;
    if (proposal != sourceFormat_)
        status = downstream() ? downstream()->SetFormat(proposal) : kStreamUnsuccessful;
    if (status < 0)
        return status;

    sinkFormat_ = format;
    if (!followRate(format.sampleRate))
        return kStreamNotSupported;
    sourceFormat_ = proposal;
    return status;
}

// The mirror image of SetFormat: the output side asks, the input keeps its sample type, and
// upstream must agree first.
StreamStatus CVantrix::NegotiateFormat(const StreamFormat& format) {
    if (format.sampleType != sourceFormat_.sampleType && state_ == kStreamRunning)
        return kStreamInvalidDeviceState;

    StreamFormat proposal = format;
    proposal.sampleType = sinkFormat_.sampleType;
    const StreamStatus status = proposal == sinkFormat_ ? kStreamOk : upstream().NegotiateFormat(proposal);
    if (status < 0)
        return status;

    sinkFormat_ = proposal;
    if (!followRate(format.sampleRate))
        return kStreamNotSupported;
    sourceFormat_ = format;
    return status;
}

// The same rate keeps the envelope and the level history. After a refusal `rate_` is null, so the
// tables are looked up again even for an unchanged rate.
bool CVantrix::followRate(uint32_t sampleRate) {
    return (rate_ && rate_->sampleRate == sampleRate) || ConfigureForRate(sampleRate);
}

bool CVantrix::ConfigureForRate(uint32_t sampleRate) {
    // The product needs 64 bits: 48000 Hz times 100000 units (10 ms) is 4.8e9, which gives 480
    // frames.
    const auto frames =
        static_cast<uint32_t>(uint64_t{sampleRate} * blockDuration_ / kDurationUnitsPerSecond);
    rate_ = analysis_.allocate(frames) ? findVantrixRate(sampleRate) : nullptr;
    if (!rate_)
        return false;

    low_.filter = rate_->lowBand;
    high_.filter = rate_->highBand;
    low_.levels.fill(kStartLevel);
    high_.levels.fill(kStartLevel);
    historyIndex_ = 0;
    envelope_ = kEnvelopeFloor;
    resetPending_ = strengthChanged_ = true;
    return true;
}

// ---- Settings

void CVantrix::SetStrength(uint32_t percent) {
    percent = std::min(percent, maxStrength_);
    strengthChanged_ |= std::exchange(strength_, percent) != percent;
}

void CVantrix::SetMaxStrength(uint32_t percent) {
    maxStrength_ = percent;
    // Lowers a strength that is above the new ceiling. Raising the ceiling later does not bring it
    // back: 65 capped to 50 stays at 50.
    SetStrength(strength_);
}

// Needs `rate_`, which Read() checks before it lets a block through. The front shelves follow with
// the next design.
void CVantrix::SetStrengthCurve(float strength) {
    tuning_ = vantrixTuningFor(strength, *rate_);
    const dsp_biquad_coefs shelves =
        designFixedShelves(tuning_.outputLowDb, tuning_.outputHighDb, static_cast<float>(rate_->sampleRate));
    for (CHspIIR2State& filter : outputEq_)
        redesign(filter, shelves);
}

void CVantrix::reset() {
    for (Band* band : {&low_, &high_}) {
        band->filter.clearHistory();
        band->boost = 0.0f;
    }
    smoothedLowLevel_ = 0.0f;
    // This wipes the shelves' coefficients as well, so they are designed again below, now with
    // gain 1 because both boosts are 0.
    fronts_ = {};
    heldBack_ = {};
    designFrontShelves();
    for (CHspIIR2State& filter : outputEq_)
        filter.clearHistory();
}

// ---- Processing

StreamStatus CVantrix::Read(_AUDIOBUFFER& buffer) {
    const StreamStatus status = upstream().Read(buffer);
    if (status >= 0 && enabled_ && rate_ && analysis_.frames >= kStepFrames)
        ProcessBlock(buffer);
    return status;
}

void CVantrix::ProcessBlock(const _AUDIOBUFFER& buffer) {
    // The tuning comes first, since reset() designs shelves from it.
    if (std::exchange(strengthChanged_, false))
        SetStrengthCurve(static_cast<float>(strength_) / kFullStrength);
    if (std::exchange(resetPending_, false))
        reset();

    // Of 480 frames, three whole steps or 384 frames are processed.
    const uint32_t frames = buffer.frames - buffer.frames % kStepFrames;
    float* const left = buffer.channels[kFrontLeft];
    float* const right = buffer.channels[kFrontRight];
    float* const centre =
        hasSpeaker(sinkFormat_.channelMask, kFrontCentre) ? buffer.channels[kFrontCentre] : nullptr;
    for (size_t first = 0; left && right && first < frames; first += kStepFrames) {
        // Must run before the channels are filtered: it reads left and right, which ProcessChannel
        // overwrites, and designs the shelves for this step.
        analyse(left + first, right + first);
        ProcessChannel(left + first, fronts_[kFrontLeft]);
        ProcessChannel(right + first, fronts_[kFrontRight]);
        if (centre)
            ProcessChannel(centre + first, fronts_[kFrontCentre]);
        else
            fronts_[kFrontCentre].input = fronts_[kFrontCentre].tail = {};
        for (size_t slot = kFrontChannels; slot < kSpeakerSlots; ++slot) {
            if (float* const other = buffer.channels[slot]; other && sinkFormat_.hasSlot(slot))
                dsp_block_delay_swap(other + first, other + first, heldBack_[slot].data(), kStepFrames);
        }
    }

    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        if (slot != kLowFrequency && sinkFormat_.hasSlot(slot) && buffer.channels[slot])
            g_pHspSystem->ProcessIIR2InPlace(buffer.channels[slot], frames, outputEq_[slot]);
    }
}

void CVantrix::analyse(const float* left, const float* right) {
    float* const mid = analysis_.channels[kMid];
    g_pHspSystem->SumScaled(mid, left, right, kStepFrames, kFrontPairGain);
    // Updated before the bands are measured, as both levels are divided by it. From 0.1, a peak of
    // 0.5 lifts it to 0.104.
    envelope_ = followPeak(envelope_, peakMagnitude(mid, kStepFrames));

    // A step is shorter than a period of the bass, so that level would flutter unless it fell slowly.
    const float lowLevel = kLowBandWeight * measure(low_, analysis_.channels[kLowBand], mid);
    // A rise covers 80 % of the way and a fall 10 %: from 0.5 to 1.0 gives 0.9, but from 1.0 to
    // 0.5 gives 0.95.
    smoothedLowLevel_ = lowLevel <= smoothedLowLevel_ ? 0.9f * smoothedLowLevel_ + 0.1f * lowLevel
                                                      : 0.2f * smoothedLowLevel_ + 0.8f * lowLevel;
    const float highLevel = kHighBandWeight * measure(high_, analysis_.channels[kHighBand], mid);

    detect(low_, smoothedLowLevel_, tuning_.lowRelease);
    detect(high_, highLevel, tuning_.highRelease);
    // Both bands write at the same index, so it moves on only after the second.
    historyIndex_ = (historyIndex_ + 1) % kHistorySteps;
    designFrontShelves();
}

float CVantrix::measure(Band& band, float* samples, const float* mid) const {
    g_pHspSystem->ProcessIIR3(samples, mid, kStepFrames, band.filter);
    // Dividing by the envelope makes the level independent of a steady volume. The fourth root
    // compresses it: a sum 16 times as large doubles the level.
    return std::sqrt(std::sqrt(dsp_sum_of_abs(samples, kStepFrames) / envelope_));
}

void CVantrix::detect(Band& band, float level, float release) const {
    band.levels[historyIndex_] = level;
    float recent = 0.0f;
    // Runs from the oldest level, 39 steps back, to the one 5 steps back.
    for (size_t i = 1; i <= kHistorySteps - kNewestStepsIgnored; ++i)
        recent = std::max(recent, band.levels[(historyIndex_ + i) % kHistorySteps]);
    // With a level of 1.5, a recent 1.0, an offset of 0.45 and a gain of 0.4, the rise is 1.5 -
    // 0.8 - 0.45 = 0.25 and the boost 0.1.
    const float boost = onsetRise(level, recent, tuning_.detectorOffset) * tuning_.detectorGain;
    band.boost = releaseBoost(band.boost, std::min(boost, kMaxOnsetBoost), release);
}

void CVantrix::designFrontShelves() {
    // No boost gives gain 1, a flat shelf. The largest boost, 0.5, with a depth of 1.17393 gives a
    // gain of about 3.35.
    const auto [pole, b0, b1] =
        designTrebleBoost(4.0f * tuning_.highDepth * high_.boost + 1.0f, tuning_.highShelfPole);
    const dsp_biquad_coefs bass =
        designBassBoost(4.0f * tuning_.lowDepth * low_.boost + 1.0f, tuning_.lowShelfNegPole);
    for (FrontChannel& channel : fronts_) {
        channel.highShelf = {pole, b0, b1, channel.highShelf.w1};
        redesign(channel.lowShelf, bass);
    }
}

void CVantrix::ProcessChannel(float* step, FrontChannel& channel) {
    const CHspSystem& hsp = *g_pHspSystem;
    alignas(16) std::array<float, kFrameFrames> frame;
    float* const newerHalf = frame.data() + kStepFrames;
    std::ranges::copy(channel.input, frame.begin());
    std::copy_n(step, kStepFrames, newerHalf);
    // Saved before the end of this method overwrites the step with its output.
    std::copy_n(step, kStepFrames, channel.input.begin());

    hsp.MultiplyInPlace(frame.data(), kWindows.hann.data(), kFrameFrames);
    hsp.ProcessIIR1InPlace(frame.data(), kFrameFrames, channel.highShelf);
    hsp.ProcessIIR2InPlace(frame.data(), kFrameFrames, channel.lowShelf);
    hsp.MultiplyInPlace(frame.data(), kWindows.hann.data(), kFrameFrames);

    // The first half is now complete, the last frame's tail plus this frame's start. It belongs to
    // the previous step's input, hence the delay of one step.
    hsp.Mix(frame.data(), channel.tail.data(), kStepFrames);
    std::copy_n(newerHalf, kStepFrames, channel.tail.begin());
    hsp.Multiply(step, frame.data(), kWindows.correction.data(), kStepFrames);
}

}  // namespace qvapo
