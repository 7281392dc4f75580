/*
 * Turns one upstream channel into a wet signal for several speakers, block by block as Read() is
 * called. SetState() walks one state at a time, and the step up from stopped takes the work buffer
 * and the engine's memory, without which Read() fails. A running block goes from upstream into the
 * work buffer, through the engine and out to the speakers. After a pause is requested the engine
 * runs on without input, and Read() itself completes the pause. A format change from one side is
 * offered to the other and stored only if accepted.
 */
#include "Effects/VoiceEffects/Reverb/PlugReverb.h"

#include <bit>
#include <utility>

#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

constexpr uint32_t kLowestRate = 22050;
constexpr uint32_t kHighestRate = 96000;
constexpr uint32_t kMostOutputs = 8;
constexpr uint32_t kEngineChannels = 4;
constexpr uint64_t kTicksPerSecond = 10'000'000;

constexpr uint32_t kAllSpeakersBit = 1u << 31;
// The speakers that 7.1 has beyond 3.1. A layout with none of them gets its back pair folded into
// the front in Read().
constexpr uint32_t kBehindOrBeside = kMask7Point1 & ~kMask3Point1;

// The order must match the engine's output indices, since Read() picks entries by kReverbFrontLeft
// and the like. The low-frequency speaker has no entry, so it is cleared but gets no reverb.
constexpr std::array<SpeakerSlot, kReverbOutputCount> kOutputSlots{
    kFrontLeft, kFrontRight, kBackLeft, kBackRight, kFrontCentre, kSideLeft, kSideRight};

/// The channels of `side` at the rate and in the sample type of `other`.
StreamFormat following(const StreamFormat& side, const StreamFormat& other) {
    return {other.sampleRate, other.sampleType, side.channels, side.channelMask};
}

/// Clears the speakers of the mask and the engine's own four, and returns those that the engine is to fill.
ReverbOutputs clearedOutputs(const _AUDIOBUFFER& buffer, uint32_t mask) {
    // The quad joins the mask even for mono or stereo, because the engine needs those four
    // channels to write to. Outputs outside the widened mask are null.
    mask |= kMaskQuad;
    dsp_clear_masked_channels(buffer.channels.data(), mask, kSpeakerSlots, buffer.frames);
    ReverbOutputs outputs{};
    std::ranges::transform(kOutputSlots, outputs.begin(), [&](SpeakerSlot slot) {
        return hasSpeaker(mask, slot) ? buffer.channels[slot] : nullptr;
    });
    return outputs;
}

bool hasFrontAndBack(const _AUDIOBUFFER& buffer) {
    const SpeakerSet& channels = buffer.channels;
    return channels[kFrontLeft] && channels[kFrontRight] && channels[kBackLeft] && channels[kBackRight];
}

}  // namespace

CPlugReverb::CPlugReverb(CStreamingSource& upstream, uint32_t maxBlockDuration)
    : CPlug(upstream, kLowestRate, kHighestRate, kSampleTypeFloat, 1), maxBlockDuration_(maxBlockDuration) {
    // Downstream starts out as full 7.1. SetFormat() keeps this layout; only NegotiateFormat() can
    // change it.
    sourceFormat_.channels = kMostOutputs;
    sourceFormat_.channelMask = kMask7Point1;
}

// ---- States

StreamStatus CPlugReverb::SetState(int state) {
    if (!downstream() || state < kStreamStopped || state > kStreamRunning)
        return kStreamUnsuccessful;

    // Stops at the first step that fails, leaving requestedState_ at the last state reached.
    const auto walkTo = [this](int target) {
        StreamStatus status = kStreamOk;
        while (requestedState_ != target && status >= 0)
            status = requestedState_ < target ? stepUp() : stepDown();
        return status;
    };
    const int origin = requestedState_;
    const StreamStatus status = walkTo(state);
    // A walk that fails halfway is retraced to its start, but the caller still gets the first
    // failure.
    if (status < 0)
        walkTo(origin);
    return status;
}

StreamStatus CPlugReverb::stepUp() {
    if (requestedState_ == kStreamStopped && !AllocateAndInit())
        return kStreamUnsuccessful;
    return enter(requestedState_ + 1);
}

StreamStatus CPlugReverb::stepDown() {
    const int next = requestedState_ - 1;
    // The sink is not told yet, so state_ stays at running while the tail rings. On a walk down to
    // stopped, the next step calls enter() at once and cuts the tail off.
    if (next == kStreamPaused && state_ == kStreamRunning) {
        requestedState_ = next;  // Read() completes the step when the tail is over
        return kStreamOk;
    }
    const StreamStatus status = enter(next);
    if (next == kStreamStopped)
        FreeBuffers();
    return status;
}

// The sink is asked first, and both fields move only if it accepts. Success therefore also ends
// any lag of state_ behind requestedState_.
StreamStatus CPlugReverb::enter(int state) {
    const StreamStatus status = downstream() ? downstream()->SetState(state) : kStreamUnsuccessful;
    if (status >= 0)
        state_ = requestedState_ = state;
    return status;
}

bool CPlugReverb::AllocateAndInit() {
    const CLockGuard guard(mutex_);
    // Sized for the highest rate, so the same duration fits at any accepted one. The product needs
    // 64 bits: 100,000 units (10 ms) times 96,000 is 9.6e9, which gives 960 frames.
    const auto frames = static_cast<uint32_t>(uint64_t{maxBlockDuration_} * kHighestRate / kTicksPerSecond);
    if (!EnsureWorkBuffer(std::max(frames, kReverbBlockFrames)))
        return false;
    if (!engine_.Init(sourceFormat_.sampleRate, kEngineChannels)) {
        // Not FreeBuffers(), which would lock the mutex that this thread already holds.
        ReleaseWorkBuffer();
        return false;
    }
    engine_.Clear();
    // A fresh engine has no earlier room to fade from, so the first Read() passes on the whole
    // room without a cross-fade.
    skipCrossfade_ = true;
    control_.dirty = kDirtyAll;
    return true;
}

void CPlugReverb::FreeBuffers() {
    const CLockGuard guard(mutex_);
    engine_.Free();
    ReleaseWorkBuffer();
}

// ---- Formats

StreamStatus CPlugReverb::SetFormat(const StreamFormat& format) {
    if (format == sinkFormat_)
        return kStreamOk;

    const StreamFormat input = nearestFormat(format);
    // Only rate and sample type follow the input: eight channels at 48 kHz become eight at 44.1
    // kHz when the input does.
    const StreamFormat output = following(sourceFormat_, input);
    if (input == format) {
        const StreamStatus status =
            downstream() && output != sourceFormat_ ? downstream()->SetFormat(output) : kStreamOk;
        if (status >= 0)
            adopt(input, output);
        return status;
    }

    // The nearest format has to please both sides. If downstream refuses after upstream has
    // agreed, upstream is returned to the old format, so the two ends stay consistent.
    if (input != sinkFormat_ && upstream().NegotiateFormat(input) >= 0) {
        if (!downstream() || downstream()->SetFormat(output) >= 0)
            adopt(input, output);
        else
            upstream().NegotiateFormat(sinkFormat_);
    }
    return kStreamNotSupported;
}

// The mirror of SetFormat(): here upstream must agree to an exact match, and for a substitute
// downstream is asked first and put back if upstream refuses.
StreamStatus CPlugReverb::NegotiateFormat(const StreamFormat& format) {
    if (format == sourceFormat_)
        return kStreamOk;

    const StreamFormat output = nearestOutput(format);
    const StreamFormat input = following(sinkFormat_, output);
    if (output == format) {
        const StreamStatus status = input != sinkFormat_ ? upstream().NegotiateFormat(input) : kStreamOk;
        if (status >= 0)
            adopt(input, output);
        return status;
    }

    if (output != sourceFormat_ && (!downstream() || downstream()->SetFormat(output) >= 0)) {
        if (upstream().NegotiateFormat(input) >= 0)
            adopt(input, output);
        else if (downstream())
            downstream()->SetFormat(sourceFormat_);
    }
    return kStreamNotSupported;
}

StreamFormat CPlugReverb::nearestOutput(const StreamFormat& format) const {
    StreamFormat nearest = nearestFormat(format);
    nearest.channelMask = format.channelMask & kMask7Point1;
    // Bit 31 names no single speaker, so dropping it loses none: that bit alone with 12 channels
    // gives an empty mask and 8 channels. If real speakers are dropped, the count is that of the
    // bits left.
    const bool losesSpeakers = nearest.channelMask != (format.channelMask & ~kAllSpeakersBit);
    nearest.channels =
        losesSpeakers ? std::popcount(nearest.channelMask) : std::min(format.channels, kMostOutputs);
    return nearest;
}

void CPlugReverb::adopt(const StreamFormat& input, const StreamFormat& output) {
    sinkFormat_ = input;
    sourceFormat_ = output;
}

// ---- Audio

void CPlugReverb::setRoom(const ReverbRoom& room) {
    if (room != control_.room) {
        control_.room = room;
        control_.dirty = kDirtyAll;
    }
}

StreamStatus CPlugReverb::Read(_AUDIOBUFFER& buffer) {
    const uint32_t n = buffer.frames;
    if (!work_ || !isReverbBlock(n) || !hasFrontAndBack(buffer))
        return kStreamUnsuccessful;
    if (control_.dirty != 0)
        engine_.SetParams(control_, std::exchange(skipCrossfade_, false));

    // Clearing comes before the upstream read, so a failure there leaves silence in the block.
    const ReverbOutputs outputs = clearedOutputs(buffer, sourceFormat_.channelMask);
    _AUDIOBUFFER input{.frames = n, .channels = {work_.samples().data()}};
    // A requested pause stops the reading of upstream at once, although state_ may still be
    // running.
    const bool hasInput = requestedState_ == kStreamRunning;
    StreamStatus status = hasInput ? upstream().Read(input) : kStreamOk;
    if (status < 0)
        return status;

    // A false result completes the pending state change. The engine is cleared only if the sink
    // accepts.
    if (!engine_.Process(work_.samples().data(), hasInput, outputs, n)) {
        status = enter(requestedState_);
        if (status >= 0)
            engine_.Clear();
    }
    if ((sourceFormat_.channelMask & kBehindOrBeside) == 0) {
        g_pHspSystem->Mix(outputs[kReverbFrontLeft], outputs[kReverbBackLeft], n);
        g_pHspSystem->Mix(outputs[kReverbFrontRight], outputs[kReverbBackRight], n);
    }
    return status;
}

}  // namespace qvapo
