/*
 * Keeps a port's stream description and notes which values differ from before. Setters that go
 * through change() compare, store and raise a bit; CopyFrom runs another format through them, so
 * the bits left are the differences.
 */
#include "Effects/VoiceEffects/PluginGraph/PortFormat.h"

namespace qvapo {

void PortFormat::Clear() {
    sampleRate = samplePeriod = 0;
    channels = 0;
    carriedWord = 0;
    changes = kUnset;
}

void PortFormat::SetSampleRate(float hz) {
    if (change(sampleRate, hz, kRate))
        samplePeriod = hz != 0 ? 1 / hz : 0;
}

void PortFormat::SetFftSize(uint32_t size, uint16_t order) {
    if (!change(fftSize, size, kFftSize))
        return;
    fftOrder = order;
    reciprocalFftSize = size != 0 ? 1.0f / size : 0;
}

void PortFormat::SetHalfSpectrumFlag(bool wanted) {
    if (domain == Domain::Frequency)
        wantsHalfSpectrum = wanted;
}

void PortFormat::SetBlockFrames(uint32_t frames) {
    markSet();
    requestedBlockFrames = frames;
}

void PortFormat::applyBlockFrames() {
    // change() clears kUnset even for an equal value, so this test lets an unset format with
    // nothing requested stay unset.
    if (blockFrames != requestedBlockFrames)
        change(blockFrames, requestedBlockFrames, kBlockFrames);
}

PluginStatus PortFormat::CopyFrom(const PortFormat* source) {
    if (!source || source->changes == kUnset) {
        changes = kUnset;
        return PluginStatus::NothingDone;
    }
    // Drops the bits of earlier updates, and kUnset with them, before the setters add their own.
    changes = 0;
    SetSampleRate(source->sampleRate);
    SetChannelCount(source->channels);
    SetCarriedWord(source->carriedWord);
    if (domain == source->domain && domain == Domain::Time) {
        // Raises no bit yet: kBlockFrames appears only when applyBlockFrames() finds a difference.
        SetBlockFrames(source->blockFrames);
    } else if (domain == source->domain) {
        SetFftSize(source->fftSize, source->fftOrder);
        SetFrameLength(source->frameLength);
        SetHopSize(source->hopSize);
        windowIndex = source->windowIndex;
        wantsHalfSpectrum = source->wantsHalfSpectrum;
    }
    copyFrameMarks(*source);
    return PluginStatus::Ok;
}

void PortFormat::copyFrameMarks(const PortFormat& source) {
    blockTimeStamp = source.blockTimeStamp;
    tag = source.tag;
    frameHop = source.frameHop;
}

}  // namespace qvapo
