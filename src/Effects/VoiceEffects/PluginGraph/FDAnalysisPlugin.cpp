/*
 * Cuts a stream of interleaved samples into frames and writes their spectra to the output port.
 * UpdateGeometry() derives the frame, transform and hop sizes from the settings and the input's
 * sample rate and puts them into the output format; OnOutputFormatChanged() fits the window,
 * twiddles and queue to them. Process() either transforms the start of a block at once or passes
 * the block through the queue, where readFrame(), transform() and advance() make a spectrum and
 * move on. Instances can also exchange their positions in messages.
 */
#include "Effects/VoiceEffects/PluginGraph/FDAnalysisPlugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace qvapo {
namespace {

/// The part of its distance from the sync source that a follower makes up with each hop.
constexpr double kSyncGain = 0.1;

uint32_t samplesIn(float ms, float rate) { return static_cast<uint32_t>(std::lround(ms * rate * 0.001)); }

uint32_t fullFrameSize(float rate) {
    return rate >= 44100 ? 4096 : rate >= 22050 ? 2048 : rate >= 11025 ? 1024 : 512;
}

uint32_t divisorOf(CFDAnalysisPlugin::SizeClass sizeClass) {
    using enum CFDAnalysisPlugin::SizeClass;
    return sizeClass == Eighth ? 8 : sizeClass == Quarter ? 4 : sizeClass == Half ? 2 : 1;
}

}  // namespace

CFDAnalysisPlugin::CFDAnalysisPlugin(SharedServices services, std::string_view name)
    : CAudioPlugin(std::move(services), name, 1, Domain::Time, 1, Domain::Frequency) {}

// ---- Settings

void CFDAnalysisPlugin::SetFrameDuration(float ms) {
    // chooseFrame() tests the duration, then the size class, and falls back on the requested
    // transform size. The setters clear the competing values, so that the last call holds.
    frameMs_ = ms;
    sizeClass_ = SizeClass::None;
    UpdateGeometry();
}

void CFDAnalysisPlugin::SetFrameSizeClass(SizeClass sizeClass) {
    frameMs_ = 0;
    sizeClass_ = sizeClass;
    UpdateGeometry();
}

void CFDAnalysisPlugin::SetFftSize(uint32_t size) {
    requestedFftSize_ = size;
    SetFrameSizeClass(SizeClass::None);
}

void CFDAnalysisPlugin::SetZeroPadFactor(float factor) {
    zeroPadFactor_ = std::max(1.0f, factor);
    UpdateGeometry();
}

void CFDAnalysisPlugin::SetHopMode(HopMode mode) {
    // A hop duration outranks the mode in UpdateGeometry(), so it has to go before the mode can
    // count.
    hopMs_ = 0;
    hopMode_ = mode;
    UpdateGeometry();
}

void CFDAnalysisPlugin::SetHopDuration(float ms) {
    hopMs_ = ms;
    hopMode_ = HopMode::Fixed;
    UpdateGeometry();
}

void CFDAnalysisPlugin::SetBandLimits(float lowHz, float highHz) {
    lowHz_ = lowHz;
    highHz_ = highHz;
    UpdateBandBins();
}

void CFDAnalysisPlugin::GetBandLimits(float& lowHz, float& highHz) const {
    lowHz = lowHz_;
    highHz = highHz_;
}

void CFDAnalysisPlugin::SetTimeRatio(float ratio) {
    // Zero, negative values and NaN are ignored, because advance() divides by the ratio.
    if (ratio > 0)
        timeRatio_ = ratio;
}

void CFDAnalysisPlugin::SetMonoMix(bool mono) {
    // Only a real change touches the output format. The queue gets its new channel count in
    // OnOutputFormatChanged().
    if (std::exchange(monoMix_, mono) != mono)
        output().format().SetChannelCount(outputChannels());
}

void CFDAnalysisPlugin::SetSyncSource(const CAudioMessageSink* sender) {
    syncSource_ = sender;
    if (sender)
        services().messages.Register(this, kTimingMessage);
    else
        services().messages.Unregister(this, kTimingMessage);
}

// ---- Geometry

void CFDAnalysisPlugin::UpdateGeometry() {
    const float rate = input().format().sampleRate;
    // Without a rate the settings are merely kept; OnInputFormatChanged() comes back here when the
    // input's format is set.
    if (rate == 0)
        return;
    // The frame comes first, because the hop modes are parts of its length. With Fixed and no
    // duration no branch applies, and the hop keeps its value.
    chooseFrame(rate);
    if (hopMs_ > 0)
        hop_ = samplesIn(hopMs_, rate);
    else if (hopMode_ == HopMode::HalfFrame)
        hop_ = frameLength_ / 2;
    else if (hopMode_ == HopMode::QuarterFrame)
        hop_ = frameLength_ / 4;

    PortFormat& format = output().format();
    format.SetFftSize(fftSize_, fftOrder_);
    format.SetFrameLength(frameLength_);
    format.SetHopSize(hop_);
}

void CFDAnalysisPlugin::chooseFrame(float rate) {
    if (frameMs_ > 0) {
        // 20 ms at 48 kHz are 960 samples, which take a transform of 1024 points, or of 2048 with
        // a padding factor of 1.5 (1440 rounded up).
        frameLength_ = samplesIn(frameMs_, rate);
        requestedFftSize_ = std::bit_ceil(static_cast<uint32_t>(std::ceil(frameLength_ * zeroPadFactor_)));
    } else if (sizeClass_ != SizeClass::None) {
        // Half at 48 kHz with a factor of 1.5 asks for 6144 / 2 = 3072 points: the frame gets 2048
        // samples, and the transform is rounded up to 4096 below.
        requestedFftSize_ =
            static_cast<uint32_t>(fullFrameSize(rate) * zeroPadFactor_) / divisorOf(sizeClass_);
        frameLength_ = static_cast<uint32_t>(requestedFftSize_ / zeroPadFactor_);
    } else {
        frameLength_ = static_cast<uint32_t>(std::lround(requestedFftSize_ / zeroPadFactor_));
    }
    // As the padding factor is at least 1, the transform is never shorter than the frame;
    // readFrame() needs that to keep the two halves apart. The order is the base-2 logarithm, 10
    // for 1024.
    fftSize_ = std::bit_ceil(requestedFftSize_);
    fftOrder_ = static_cast<uint16_t>(std::countr_zero(fftSize_));
}

void CFDAnalysisPlugin::UpdateBandBins() {
    const float rate = input().format().sampleRate;
    if (rate == 0)
        return;
    const auto binOf = [&](float hz, uint32_t limit) {
        return static_cast<uint32_t>(std::clamp<float>(hz / rate * fftSize_, 0, limit));
    };
    // With 1024 points at 48 kHz, 300 Hz falls on 6.4 and gives bin 6. The upper limit may reach
    // one past the last bin, so that the default band keeps the topmost one too.
    lowBin_ = binOf(lowHz_, fftSize_ / 2);
    highBin_ = binOf(highHz_, fftSize_ / 2 + 1);
}

void CFDAnalysisPlugin::RefreshWindow() {
    CDataFrameAllocator& pool = services().frames;
    twiddles_ = pool.GetSineTable(fftSize_);
    output().format().windowIndex = pool.GetWindow(frameLength_, windowType_);
    window_ = pool.GetWindowData(output().format().windowIndex);
}

void CFDAnalysisPlugin::OnInputFormatChanged() {
    const PortFormat& in = input().format();
    sampleRate_ = in.sampleRate;
    inputChannels_ = in.channels;

    PortFormat& out = output().format();
    out.SetSampleRate(sampleRate_);
    out.SetChannelCount(outputChannels());
    out.SetCarriedWord(in.carriedWord);
    UpdateGeometry();
    // A new rate moves the band limits to other bins even where the transform keeps its size.
    UpdateBandBins();
    previousTimeStamp_ = kNoTimeStamp;
}

void CFDAnalysisPlugin::OnOutputFormatChanged() {
    const PortFormat& format = output().format();
    if (format.changed(PortFormat::kFftSize | PortFormat::kFrameLength))
        RefreshWindow();
    // The queue does not depend on the frame length, so a change of that alone leaves it as it is.
    if (format.changed(PortFormat::kChannels | PortFormat::kFftSize))
        fifo_.Resize(format.channels, fftSize_);
    UpdateBandBins();
    currentHop_ = static_cast<int32_t>(hop_);
}

// ---- The stream

void CFDAnalysisPlugin::OnReset() {
    fifo_.Clear();
    starting_ = true;
    taken_ = 0;
    hopRemainder_ = 0;
    currentHop_ = static_cast<int32_t>(hop_);
    position_ = syncTarget_ = {};
    previousTimeStamp_ = kNoTimeStamp;
}

bool CFDAnalysisPlugin::IsPrimed(uint32_t frames) const {
    // While starting_ is set, the half frame that Process() will step back is not yet in the
    // readable count, so the sum would mean nothing.
    return !starting_ && int64_t{fifo_.GetReadableFrames()} + frames >= frameLength_;
}

PluginStatus CFDAnalysisPlugin::Process() {
    if (direct_ && input().format().blockFrames < frameLength_)
        return PluginStatus::NothingDone;
    const float* block = input().GetChannelData(0);
    const CDataFrame* spectra = output().frame();
    if (!block || !spectra)
        return PluginStatus::Ok;

    // Stepping back half a frame puts the first sample in the middle of the first frame: with a
    // frame of 1024, 512 new samples complete it.
    if (std::exchange(starting_, false))
        fifo_.AdvanceRead(-static_cast<int32_t>(frameLength_ / 2));
    if (!direct_)
        return processStream(block, *spectra);
    processDirect(block, *spectra);
    return PluginStatus::Ok;
}

PluginStatus CFDAnalysisPlugin::processStream(const float* block, const CDataFrame& spectra) {
    const uint32_t frames = input().format().blockFrames;
    // Undoes the last hop before the queue is fed and the frame is checked for completeness.
    if (rewind_)
        fifo_.AdvanceRead(-currentHop_);
    FeedInput(frames, inputChannels_, block);

    const bool complete = IsPrimed(0);
    if (complete) {
        for (uint16_t c = 0; c < outputChannels(); ++c) {
            readFrame(c, spectra.channel(c));
            transform(spectra.channel(c));
        }
        output().format().tag = input().format().tag;
        // This is the step that led to the present frame, so it must be stored before advance()
        // replaces it with the next one.
        output().format().frameHop = static_cast<uint32_t>(currentHop_);
        advance();
        FeedInput(frames, inputChannels_, block);  // what did not fit before
        rewind_ = false;
    }
    if (broadcast_)
        broadcastTiming();

    // taken_ keeps its value here, so that the next run with this block goes on after the samples
    // already queued.
    if (taken_ < frames)
        return PluginStatus::InputKept;
    taken_ = 0;
    return complete ? PluginStatus::Ok : PluginStatus::NoOutput;
}

void CFDAnalysisPlugin::FeedInput(uint32_t frames, uint16_t channels, const float* block) {
    // Takes only what fits beside the unread samples. With 100 stereo frames taken before, reading
    // resumes at float 200 of the block.
    const int32_t count =
        std::min({fifo_.GetFreeFramesAllReaders(), fifo_.capacity(), static_cast<int32_t>(frames - taken_)});
    if (count < 1)
        return;
    const float* first = block + size_t{taken_} * channels;
    for (uint16_t c = 0; c < channels; ++c) {
        fifo_.SelectChannel(monoMix_ ? 0 : c);
        // The first channel overwrites what the ring held before, and the others are added to it.
        // The write position moves only after the loop, so that all channels land in the same
        // places.
        if (monoMix_ && c > 0)
            fifo_.AddInterleavedToChannel(first + c, count, channels, 1);
        else
            fifo_.WriteChannelFromInterleaved(first + c, count, channels, 1);
    }
    fifo_.AdvanceWrite(count);
    taken_ += count;
}

void CFDAnalysisPlugin::readFrame(uint16_t channel, float* spectrum) {
    // With a frame of 800 and a transform of 1024, samples 0 to 399 go to places 624 to 1023, and
    // samples 400 to 799 to places 0 to 399. The read position ends where it began, so the next
    // channel reads the same stretch, and the hop is left to advance().
    const auto half = static_cast<int32_t>(frameLength_ / 2);
    fifo_.SelectChannel(channel);
    fifo_.ReadChannelToInterleavedWeighted(spectrum + fftSize_ - half, half, 1, window_, 1);
    fifo_.AdvanceRead(half);
    fifo_.ReadChannelToInterleavedWeighted(spectrum, half, 1, window_ + half, 1);
    fifo_.AdvanceRead(-half);
}

void CFDAnalysisPlugin::processDirect(const float* block, const CDataFrame& spectra) {
    const size_t half = frameLength_ / 2;
    // The loops below add to the buffer, because a mono mix sums several channels in one, so it
    // has to start from zero.
    for (uint16_t c = 0; c < outputChannels(); ++c)
        std::fill_n(spectra.channel(c), fftSize_, 0.0f);
    for (uint16_t c = 0; c < inputChannels_; ++c) {
        float* spectrum = spectra.channel(monoMix_ ? 0 : c);
        for (size_t k = 0; k < half; ++k) {
            spectrum[fftSize_ - half + k] += block[k * inputChannels_ + c] * window_[k];
            spectrum[k] += block[(half + k) * inputChannels_ + c] * window_[half + k];
        }
    }
    for (uint16_t c = 0; c < outputChannels(); ++c)
        transform(spectra.channel(c));

    const uint64_t stamp = input().format().blockTimeStamp;
    // Stamps of 4800 and then 5280 give a hop of 480.
    output().format().frameHop = static_cast<uint32_t>(stamp - std::exchange(previousTimeStamp_, stamp));
}

/// Pads the two halves of a frame, transforms it and limits its band.
void CFDAnalysisPlugin::transform(float* spectrum) const {
    const size_t half = frameLength_ / 2;
    // A frame from the pool can still hold older data, so the gap between the halves is cleared
    // before the transform: places 400 to 623 in the example of readFrame().
    std::fill(spectrum + half, spectrum + fftSize_ - half, 0.0f);
    RealFftForward(spectrum, fftSize_, fftOrder_, twiddles_);

    // Bin k occupies the places k and size - k. Bin 0 has no second place, and the modulo sends it
    // back to itself instead of past the end.
    const auto zeroBins = [&](uint32_t from, uint32_t to) {
        for (uint32_t k = from; k < to; ++k)
            spectrum[k] = spectrum[(fftSize_ - k) % fftSize_] = 0;
    };
    zeroBins(0, lowBin_);
    zeroBins(highBin_, fftSize_ / 2 + 1);
}

/// Moves on by a whole number of samples, and carries the fraction to the next hop.
void CFDAnalysisPlugin::advance() {
    // A hop of 255 at ratio 2 asks for 127.5: the first step is 128 and leaves -0.5, the second is
    // 127 and leaves 0, so no drift builds up from the rounding.
    double hop = hop_ * (1 / timeRatio_) + hopRemainder_;
    if (!broadcast_ && syncTarget_.analysis != 0 && syncTarget_.output != 0) {
        const auto stretchedLag =
            static_cast<int64_t>((syncTarget_.analysis - position_.analysis) * timeRatio_);
        const int64_t error = syncTarget_.output - position_.output - stretchedLag;
        const double limit = std::abs(hop) / 2;
        hop += std::clamp(kSyncGain * error, -limit, limit);
    }
    currentHop_ = static_cast<int32_t>(std::ceil(static_cast<float>(hop)));
    // A hop of 256 at ratio 512 asks for 0.5: the first step is 1 and leaves -0.5, so the second
    // comes to 0 and is made -1. The remainder of 1 then goes into the third.
    if (currentHop_ == 0)
        currentHop_ = -1;  // two spectra never come from the same place
    hopRemainder_ = hop - currentHop_;

    fifo_.AdvanceRead(currentHop_);
    position_.analysis += currentHop_;
    position_.output += hop_;
}

void CFDAnalysisPlugin::broadcastTiming() const {
    // The payload is a local that ends with this call, so receivers must copy what they need, as
    // OnMessage() does. Seconds let instances with different sample rates understand each other.
    const TimingPayload timing{position_.analysis / sampleRate_, position_.output / sampleRate_, timeRatio_};
    services().messages.Dispatch({kTimingMessage, &timing}, this);
}

void CFDAnalysisPlugin::OnMessage(const CAudioMessage& message, const CAudioMessageSink* sender) {
    if (message.id != kTimingMessage || sender != syncSource_)
        return;
    const auto& timing = *static_cast<const TimingPayload*>(message.payload);
    // Positions are taken over only from a sender with the same time ratio, and converted to
    // samples at this plug-in's own rate: 0.5 s becomes 24000 at 48 kHz.
    if (timing.timeRatio == timeRatio_) {
        syncTarget_ = {static_cast<int64_t>(sampleRate_ * timing.analysisSeconds),
                       static_cast<int64_t>(sampleRate_ * timing.outputSeconds)};
    }
}

}  // namespace qvapo
