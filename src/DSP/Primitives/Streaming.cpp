/*
 * Links the stages of a stream into a chain and carries states and formats along it. States travel
 * downstream through SetState(). Formats travel both ways: SetFormat() announces one from
 * upstream, NegotiateFormat() asks for one from downstream. A CPlug takes a format in adopt(),
 * after the neighbours it had to ask have accepted; until then its two format members hold the old
 * one, which serves to put a neighbour back when the other refuses a substitute.
 */
#include "DSP/Primitives/Streaming.h"

#include <algorithm>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {

StreamStatus CStreamingSource::passStateOn(int state) {
    const StreamStatus status = downstream_->SetState(state);
    if (status >= 0)
        state_ = state;
    return status;
}

CStreamingSink::CStreamingSink(CStreamingSource& upstream)
    : sinkFormat_(upstream.sourceFormat()), upstream_(upstream) {
    upstream.downstream_ = this;
}

void CStreamingSink::Detach() {
    if (upstream_.downstream_ == this)  // a successor may have attached before this sink is destroyed
        upstream_.downstream_ = nullptr;
}

CPlug::CPlug(CStreamingSource& upstream, uint32_t minRate, uint32_t maxRate, uint32_t sampleType,
             uint32_t maxChannels)
    : CStreamingSink(upstream),
      minRate_(minRate),
      maxRate_(maxRate),
      sampleType_(sampleType),
      maxChannels_(maxChannels) {
    // If the upstream refuses the nearest format, the plug keeps the upstream's own, although that
    // lies outside its range.
    const StreamFormat nearest = nearestFormat(sinkFormat_);
    if (nearest != sinkFormat_ && upstream.NegotiateFormat(nearest) >= 0)
        sinkFormat_ = nearest;
    sourceFormat_ = sinkFormat_;
}

StreamStatus CPlug::SetState(int state) {
    if (!downstream() || sinkFormat_.sampleRate != sourceFormat_.sampleRate ||
        sinkFormat_.sampleType != sourceFormat_.sampleType)
        return kStreamUnsuccessful;

    const int origin = state_;
    StreamStatus firstFailure = kStreamOk;
    // state_ moves to the step even if it fails, so that the way back undoes that step as well.
    // Going from 0 to 3 with a failure at 2, the plug enters 1 and 2, then 1 and 0, and returns
    // the failure from 2. Failures on the way back change neither target nor result.
    for (int target = state; state_ != target;) {
        const int step = state_ < target ? state_ + 1 : state_ - 1;
        const StreamStatus own = OnStateChange(step);
        const StreamStatus passedOn = downstream()->SetState(step);
        state_ = step;
        if (firstFailure == kStreamOk && (own < 0 || passedOn < 0)) {
            firstFailure = own < 0 ? own : passedOn;
            target = origin;
        }
    }
    return firstFailure;
}

StreamStatus CPlug::SetFormat(const StreamFormat& format) {
    if (format == sinkFormat_)
        return kStreamOk;

    const StreamFormat nearest = nearestFormat(format);
    if (nearest == format) {
        const StreamStatus status = announceDownstream(nearest);
        if (status >= 0)
            adopt(nearest);
        return status;
    }

    // The upstream goes first. If the downstream then refuses, sinkFormat_ still holds the old
    // format to hand back.
    if (nearest != sinkFormat_ && upstream().NegotiateFormat(nearest) >= 0) {
        if (announceDownstream(nearest) >= 0)
            adopt(nearest);
        else
            upstream().NegotiateFormat(sinkFormat_);
    }
    return kStreamNotSupported;
}

StreamStatus CPlug::NegotiateFormat(const StreamFormat& format) {
    if (format == sourceFormat_)
        return kStreamOk;

    const StreamFormat nearest = nearestFormat(format);
    const bool substituted = nearest != format;
    // The sink that asked knows its own request, so SetFormat() tells it only of a substitute, and
    // does so before the upstream is asked.
    if (substituted) {
        if (nearest == sourceFormat_)
            return kStreamNotSupported;
        if (const StreamStatus status = announceDownstream(nearest); status < 0)
            return status;
    }

    const StreamStatus status = upstream().NegotiateFormat(nearest);
    if (status >= 0)
        adopt(nearest);
    else if (substituted)
        announceDownstream(sourceFormat_);
    return status;
}

// A format with a channel mask differs from its nearest one, whose mask is 0, and so counts as out
// of range.
StreamFormat CPlug::nearestFormat(const StreamFormat& format) const {
    return {.sampleRate = std::clamp(format.sampleRate, minRate_, maxRate_),
            .sampleType = sampleType_,
            .channels = std::min(format.channels, maxChannels_),
            .channelMask = 0};
}

StreamStatus CPlug::announceDownstream(const StreamFormat& format) {
    return downstream() ? downstream()->SetFormat(format) : kStreamOk;
}

void CPlug::adopt(StreamFormat format) {
    sinkFormat_ = sourceFormat_ = format;
    OnFormatChange(format);
}

StreamStatus CDummySource::NegotiateFormat(const StreamFormat& format) {
    sourceFormat_ = format;
    return kStreamOk;
}

StreamStatus CDummySource::Read(_AUDIOBUFFER& buffer) {
    const uint32_t mask = sourceFormat_.channelMask;
    uint32_t channelsLeft = hasData_ ? sourceFormat_.channels : 0;
    // Ends after as many slots as the format has channels, even if the mask has more bits. The
    // length is buffer.frames, so the data must hold at least that many samples.
    for (size_t slot = 0; slot < kSpeakerSlots && channelsLeft > 0; ++slot) {
        if (mask == 0 || (mask & speakerBit(slot))) {
            dsp_buffer_copy(buffer.channels[slot], data_.channels[slot], buffer.frames);
            --channelsLeft;
        }
    }
    return kStreamOk;
}

}  // namespace qvapo
