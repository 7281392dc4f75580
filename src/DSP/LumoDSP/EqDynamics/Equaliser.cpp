/*
 * Pulls blocks from upstream and equalises them in place. Band requests pass through the solver,
 * whose answer becomes the targets of the filters in every channel; ProcessBlock then moves
 * gliding channels one by one and hands the rest on as a batch. A format offered from either side
 * ends in adopt, which retunes the filters.
 */
#include "DSP/LumoDSP/EqDynamics/Equaliser.h"

#include <utility>

namespace qvapo {

CEqualiser::CEqualiser(StreamStatus& status, CStreamingSource& upstream) : CStreamingSink(upstream) {
    sourceFormat_ = sinkFormat_;
    solver_.Init(kEqualiserBandHz);
    for (CEqChan& channel : channels_)
        channel.init(static_cast<float>(sinkFormat_.sampleRate));
    status = kStreamOk;
}

template <class Visit>
void CEqualiser::forEachFilter(Visit visit) {
    for (CEqChan& channel : channels_) {
        for (size_t band = 0; band < kEqualiserBands; ++band)
            visit(channel.band(band), band);
    }
}

StreamStatus CEqualiser::SetState(int state) {
    if (!downstream())
        return kStreamUnsuccessful;
    // Or-ed in, so that a later state other than running cannot cancel a reset still waiting for
    // ProcessBlock.
    resetPending_ |= state == kStreamRunning;
    return passStateOn(state);
}

StreamStatus CEqualiser::SetFormat(const StreamFormat& format) {
    const StreamStatus status = downstream() ? downstream()->SetFormat(format) : kStreamUnsuccessful;
    // A refused format leaves the filters and both stored formats as they were.
    if (status >= 0)
        adopt(format);
    return status;
}

StreamStatus CEqualiser::NegotiateFormat(const StreamFormat& format) {
    const StreamStatus status = upstream().NegotiateFormat(format);
    if (status >= 0)
        adopt(format);
    return status;
}

void CEqualiser::adopt(const StreamFormat& format) {
    // Compared before sourceFormat_ is overwritten below, or a change of rate would go unnoticed.
    if (format.sampleRate != sourceFormat_.sampleRate)
        forEachFilter(
            [&](CEqFilter& filter, size_t) { filter.changeRate(static_cast<float>(format.sampleRate)); });
    sinkFormat_ = sourceFormat_ = format;
}

void CEqualiser::setPreamp(float gain) {
    for (CEqChan& channel : channels_)
        channel.setGain(gain);
    lfe_.setGain(gain);
}

void CEqualiser::setBandLevel(size_t band, float gain) {
    EqBandValues gains;
    EqBandValues bandwidthsHz;
    solver_.SetBandLevel(band, gain, gains, bandwidthsHz);
    // One request can move every band, so all targets are rewritten; a 1000 Hz band 500 Hz wide
    // gets a widthTarget of 2.
    forEachFilter([&](CEqFilter& filter, size_t index) {
        filter.gainTarget = gains[index];
        filter.bandwidthHz = bandwidthsHz[index];
        filter.widthTarget = filter.freqHz / filter.bandwidthHz;
    });
}

StreamStatus CEqualiser::Read(_AUDIOBUFFER& buffer) {
    const StreamStatus status = upstream().Read(buffer);
    // Skipped blocks pass through unchanged and leave a pending reset pending.
    if (status >= 0 && enabled_ && buffer.frames >= kEqGlideFrames)
        ProcessBlock(buffer);
    return status;
}

void CEqualiser::ProcessBlock(const _AUDIOBUFFER& buffer) {
    if (std::exchange(resetPending_, false))
        forEachFilter([](CEqFilter& filter, size_t) { filter.clearHistory(); });

    // Channels at rest, as they nearly always are, are gathered and filtered side by side.
    std::array<HspCascade, kSpeakerSlots> atRest;
    size_t count = 0;
    const uint32_t frames = buffer.frames - buffer.frames % kEqGlideFrames;
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        float* const samples = buffer.channels[slot];
        CEqChan& channel = channels_[slot];
        if (!samples || !sourceFormat_.hasSlot(slot))
            continue;
        // With a zero channel mask this slot is treated as an ordinary channel and gets the
        // filters too.
        if (slot == kLowFrequency && sourceFormat_.channelMask != 0) {
            lfe_.applyGain(samples, frames);
        } else if (channel.isGliding()) {
            channel.ProcessBlock(samples, frames);
        } else {
            // The preamp must come first, since the cascade runs after the loop.
            channel.applyGain(samples, frames);
            atRest[count++] = channel.cascade(samples);
        }
    }
    // Entries past count were never filled.
    ProcessCascades(std::span(atRest).first(count), frames);
}

}  // namespace qvapo
