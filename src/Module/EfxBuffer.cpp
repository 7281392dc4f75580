#include "Module/EfxBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

ChannelSet compact(const SpeakerSet& slots, const std::array<SpeakerSlot, kChannelPositions>& speakers) {
    ChannelSet positions{};
    for (size_t p = 0; p < kChannelPositions; ++p)
        positions[p] = speakers[p] < kSpeakerSlots ? slots[speakers[p]] : nullptr;
    return positions;
}

void load(size_t count, ChannelSet& target, const ChannelSet& source) {
    std::copy_n(source.begin(), std::min(count, kChannelPositions), target.begin());
}

void advance(size_t count, ChannelSet& in, ChannelSet& out, uint32_t frames) {
    for (ChannelSet* set : {&in, &out})
        advanceChannels(std::span(*set).first(std::min(count, kChannelPositions)), frames);
}

}  // namespace

std::array<SpeakerSlot, kChannelPositions> compactSpeakers(uint32_t mask, bool keepSide) {
    std::array speakers{kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency,
                        kBackLeft,  kBackRight,  kSideLeft,    kSideRight};
    if (!hasSpeaker(mask, kBackCentre) || keepSide)
        return speakers;
    speakers[6] = kBackCentre;
    if ((mask & kMaskBackPair) == 0 && (mask & kMaskSidePair) == kMaskSidePair) {
        speakers[4] = kSideLeft;
        speakers[5] = kSideRight;
        speakers[7] = kSpeakerSlots;
    }
    return speakers;
}

SpeakerSet EfxBuffer::realChannels(uint32_t onlyInMask) const {
    SpeakerSet channels = data;
    if (std::find(data.begin() + 1, data.end(), data[0]) != data.end())
        channels[0] = nullptr;
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        if (!hasSpeaker(onlyInMask, slot))
            channels[slot] = nullptr;
    }
    return channels;
}

EfxBuffer MapChannelBuffers(const EfxFormat& format, float* base, const PlaneSizes& planes) {
    EfxBuffer buffer;
    buffer.data[0] = base;
    if (!base || format.interleaved)
        return buffer;

    float* next = base;
    const auto take = [&](uint32_t frames) {
        return frames == 0 ? nullptr : std::exchange(next, next + frames);
    };
    const uint32_t mask = format.maskOrDefault();
    for (size_t slot = 0, placed = 0; slot < kSpeakerSlots && placed < format.channelCount; ++slot) {
        if (mask != 0 && !(mask & speakerBit(slot)))
            continue;
        buffer.data[slot] = std::exchange(next, next + planes.frames);
        buffer.aux[slot] = take(planes.auxFrames);
        for (SpeakerSet& band : buffer.band)
            band[slot] = take(planes.bandFrames);
        ++placed;
    }

    const std::array speakers = compactSpeakers(mask, planes.keepSide);
    buffer.compactData = compact(buffer.data, speakers);
    buffer.compactAux = compact(buffer.aux, speakers);
    for (size_t band = 0; band < kUpperBands; ++band)
        buffer.compactBand[band] = compact(buffer.band[band], speakers);
    return buffer;
}

void repeatAtPositionZero(EfxBuffer& mono) {
    forEachChannel(mono, [&](size_t slot, float*) {
        mono.compactAux[0] = mono.aux[0] = mono.aux[slot];
        for (size_t band = 0; band < kUpperBands; ++band)
            mono.compactBand[band][0] = mono.band[band][0] = mono.band[band][slot];
    });
}

ChannelList::ChannelList(const EfxBuffer& buffer, uint32_t onlyInMask) {
    for (float* samples : buffer.realChannels(onlyInMask)) {
        if (samples)
            channels_[count_++] = samples;
    }
}

void interleaveChannels(float* interleaved, uint32_t channelCount, const ChannelList& channels,
                        uint32_t firstFrame, uint32_t frames) {
    if (channelCount == 2 && channels.size() >= 2) {  // the usual case, in a form that vectorises
        const float* left = channels[0] + firstFrame;
        const float* right = channels[1] + firstFrame;
        for (size_t i = 0; i < frames; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        return;
    }
    for (size_t c = 0; c < channelCount; ++c) {
        const float* channel = c < channels.size() ? channels[c] + firstFrame : nullptr;
        for (size_t i = 0; i < frames; ++i)
            interleaved[i * channelCount + c] = channel ? channel[i] : 0.0f;
    }
}

void deinterleaveBounded(const ChannelList& channels, uint32_t firstFrame, const float* interleaved,
                         uint32_t channelCount, uint32_t frames) {
    if (channelCount == 2 && channels.size() >= 2) {
        float* left = channels[0] + firstFrame;
        float* right = channels[1] + firstFrame;
        for (size_t i = 0; i < frames; ++i) {
            left[i] = dsp_bounded_sample(interleaved[2 * i]);
            right[i] = dsp_bounded_sample(interleaved[2 * i + 1]);
        }
        return;
    }
    for (size_t c = 0; c < std::min<size_t>(channelCount, channels.size()); ++c) {
        float* channel = channels[c] + firstFrame;
        for (size_t i = 0; i < frames; ++i)
            channel[i] = dsp_bounded_sample(interleaved[i * channelCount + c]);
    }
}

void silence(const EfxBuffer& buffer, const EfxFormat& format, uint32_t frames) {
    const size_t bytes = size_t{frames} * (format.interleaved ? format.bytesPerFrame() : sizeof(float));
    forEachChannel(buffer, [&](size_t, float* samples) { std::memset(samples, 0, bytes); });
}

void FillChannels(std::span<float* const> channels, uint32_t frames, float value) {
    for (float* samples : channels) {
        if (samples)
            std::fill_n(samples, frames, value);
    }
}

void CopyHighRateChannels(const EfxBuffer& target, const EfxBuffer& source, uint32_t frames, uint32_t rate) {
    if (rate <= 48000)
        return;
    for (size_t band = 0; band < kUpperBands; ++band) {
        for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
            const float* from = source.band[band][slot];
            float* to = target.band[band][slot];
            if (from && to && from != to)
                std::copy_n(from, frames, to);
        }
    }
}

void LoadChannelPointers2(size_t count, band_table& table, const EfxBuffer& inPlace) {
    LoadChannelPointers2InOut(count, table, inPlace, inPlace);
}

void LoadChannelPointers4(size_t count, band_table& table, const EfxBuffer& inPlace) {
    LoadChannelPointers4InOut(count, table, inPlace, inPlace);
}

void LoadChannelPointers8(size_t count, band_table& table, const EfxBuffer& inPlace) {
    LoadChannelPointersInOut(count, table, inPlace, inPlace);
}

void LoadChannelPointers2InOut(size_t count, band_table& table, const EfxBuffer& in, const EfxBuffer& out) {
    load(count, table.in, in.compactData);
    load(count, table.out, out.compactData);
}

void LoadChannelPointers4InOut(size_t count, band_table& table, const EfxBuffer& in, const EfxBuffer& out) {
    LoadChannelPointers2InOut(count, table, in, out);
    load(count, table.inAux, in.compactAux);
    load(count, table.outAux, out.compactAux);
}

void LoadChannelPointersInOut(size_t count, band_table& table, const EfxBuffer& in, const EfxBuffer& out) {
    LoadChannelPointers2InOut(count, table, in, out);
    for (size_t band = 0; band < kUpperBands; ++band) {
        load(count, table.inBand[band], in.compactBand[band]);
        load(count, table.outBand[band], out.compactBand[band]);
    }
}

void AdvanceChannelPointers2(size_t count, band_table& table, uint32_t frames) {
    advance(count, table.in, table.out, frames);
}

void AdvanceChannelPointers4(size_t count, band_table& table, uint32_t frames) {
    AdvanceChannelPointers2(count, table, frames);
    advance(count, table.inAux, table.outAux, frames);
}

void AdvanceChannelPointers8(size_t count, band_table& table, uint32_t frames) {
    AdvanceChannelPointers2(count, table, frames);
    for (size_t band = 0; band < kUpperBands; ++band)
        advance(count, table.inBand[band], table.outBand[band], frames);
}

void advanceChannels(std::span<float*> channels, uint32_t frames) {
    for (float*& samples : channels) {
        if (samples)
            samples += frames;
    }
}

}  // namespace qvapo
