#include "Effects/VoiceEffects/PluginGraph/FDSynthesisPlugin.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace qvapo {

CFDSynthesisPlugin::CFDSynthesisPlugin(SharedServices services, std::string_view name)
    : CAudioPlugin(std::move(services), name, 1, Domain::Frequency, 1, Domain::Time) {}

void CFDSynthesisPlugin::SetHopSize(uint32_t frames) {
    blockFrames_ = frames;
    if (static_cast<uint32_t>(fifo_.capacity()) < neededCapacity())
        restartFifo();
    output().format().SetBlockFrames(frames);
}

void CFDSynthesisPlugin::SetMinFifoCapacity(uint32_t frames) {
    minFifoCapacity_ = frames;
    restartFifo();
}

void CFDSynthesisPlugin::SetMonoMix(bool mono) {
    if (std::exchange(monoMix_, mono) != mono)
        output().format().SetChannelCount(outputChannels());
}

uint32_t CFDSynthesisPlugin::neededCapacity() const {
    return std::max(geometry().fftSize + blockFrames_, minFifoCapacity_);
}

void CFDSynthesisPlugin::restartFifo() {
    if (geometry().channels == 0)
        return;
    fifo_.Resize(geometry().channels, neededCapacity());
    fifo_.Clear();
}

void CFDSynthesisPlugin::OnReset() {
    fifo_.Clear();
    starting_ = true;
}

void CFDSynthesisPlugin::OnInputFormatChanged() {
    const PortFormat& in = geometry();
    if (blockFrames_ == 0)
        blockFrames_ = in.hopSize;

    PortFormat& out = output().format();
    out.SetSampleRate(in.sampleRate);
    out.SetBlockFrames(blockFrames_);
    out.SetCarriedWord(in.carriedWord);
    out.SetChannelCount(outputChannels());
    if (in.channels == 0)
        return;
    if (in.changed(PortFormat::kChannels | PortFormat::kFftSize))
        restartFifo();
    if (in.changed(PortFormat::kFftSize | PortFormat::kFrameLength | PortFormat::kHopSize))
        BuildNormalisation();
}

// Also takes out the gain of the inverse transform.
void CFDSynthesisPlugin::BuildNormalisation() {
    const PortFormat& in = geometry();
    twiddles_ = services().frames.GetSineTable(in.fftSize);
    window_ = in.hopSize != 0 ? services().frames.GetWindowData(in.windowIndex) : nullptr;
    work_.assign(in.fftSize, 0);
    normalisation_.assign(in.hopSize, 0);
    for (size_t i = 0; window_ && i < in.frameLength; ++i)
        normalisation_[i % in.hopSize] += window_[i] * window_[i];
    for (float& factor : normalisation_)
        factor = factor > 0 ? in.reciprocalFftSize / factor : 0;
}

bool CFDSynthesisPlugin::HasOutput() const {
    return !starting_ && int64_t{fifo_.GetReadableFrames()} + geometry().hopSize >= blockFrames_;
}

bool CFDSynthesisPlugin::IsBlocked() {
    CAudioPlugin::IsBlocked();  // releases an output frame that is no longer needed
    return false;
}

PluginStatus CFDSynthesisPlugin::Process() {
    if (output().GetInputCount() == 0)
        return PluginStatus::Ok;

    const CDataFrame* spectra = input().IsWaiting() ? nullptr : input().frame();
    if (spectra && window_ &&
        fifo_.GetFreeFramesAllReaders() >= static_cast<int32_t>(geometry().frameLength)) {
        output().format().tag = geometry().tag;
        addSpectra(*spectra);
        input().MarkConsumed(true);
    }
    deliverBlock();
    return PluginStatus::PortsHandled;
}

void CFDSynthesisPlugin::addSpectra(const CDataFrame& spectra) {
    const PortFormat& in = geometry();
    if (std::exchange(starting_, false))
        fifo_.AdvanceRead(static_cast<int32_t>(in.frameLength / 2));

    for (uint16_t c = 0; c < outputChannels(); ++c) {
        std::copy_n(spectra.channel(c), work_.size(), work_.begin());
        for (uint16_t other = 1; monoMix_ && other < in.channels; ++other)
            std::transform(work_.begin(), work_.end(), spectra.channel(other), work_.begin(), std::plus());
        RealFftInverse(work_.data(), in.fftSize, in.fftOrder, twiddles_);
        overlapAdd(c);
        finishHop();
    }
    fifo_.AdvanceWrite(static_cast<int32_t>(in.hopSize));
}

void CFDSynthesisPlugin::overlapAdd(uint16_t channel) {
    const auto half = static_cast<int32_t>(geometry().frameLength / 2);
    fifo_.SelectChannel(channel);
    fifo_.AddInterleavedToChannelWeighted(work_.data() + work_.size() - half, half, 1, window_, 1);
    fifo_.AdvanceWrite(half);
    fifo_.AddInterleavedToChannelWeighted(work_.data(), half, 1, window_ + half, 1);
    fifo_.AdvanceWrite(-half);
}

/// Scales the hop to which no later frame adds.
void CFDSynthesisPlugin::finishHop() {
    const auto hop = static_cast<int32_t>(normalisation_.size());
    const auto [first, second] = fifo_.GetWriteSpans(hop);
    const float* factors = normalisation_.data();
    for (const std::span<float> samples : {first, second}) {
        std::transform(samples.begin(), samples.end(), factors, samples.begin(), std::multiplies());
        factors += samples.size();
    }

    // What lies before the first frame's middle is never read, and would come round again with the ring.
    fifo_.ClearAheadOfWrite(std::min(hop, -fifo_.GetReadableFrames()));
}

void CFDSynthesisPlugin::deliverBlock() {
    const auto frames = static_cast<int32_t>(output().format().blockFrames);
    if (output().IsBusy() || !output().frame() || fifo_.GetReadableFrames() < std::max(frames, 1))
        return;
    for (uint16_t c = 0; c < outputChannels(); ++c) {
        fifo_.SelectChannel(c);
        fifo_.ReadChannelToInterleaved(output().GetChannelData(c), frames, outputChannels(), 1);
        fifo_.ClearAhead(frames);  // later frames add onto silence
    }
    fifo_.AdvanceRead(frames);
    output().PublishFrame();
}

}  // namespace qvapo
