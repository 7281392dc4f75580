#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "DSP/Primitives/BandTable.h"
#include "DSP/Primitives/Speakers.h"
#include "Module/EfxFormat.h"

// The descriptor in which audio travels along a chain. Nothing here allocates.

namespace qvapo {

/// Where the samples of one pull lie. It owns no memory.
///
/// `data[0]` always addresses the start of the memory: for an interleaved format it is the only pointer,
/// and for a layout without front left it repeats the first channel. realChannels() has each channel once.
struct EfxBuffer {
    uint32_t status = 0;  ///< the end module's count of pulls; carried along, never interpreted
    uint32_t frames = 0;  ///< whoever delivers frames into the buffer adds their number

    SpeakerSet data{};
    SpeakerSet aux{};                            ///< imaginary parts, in a frequency-domain section
    std::array<SpeakerSet, kUpperBands> band{};  ///< [band][slot], in a band-split section

    /// The same pointers by channel position, with null where the layout has no such speaker.
    ChannelSet compactData{};
    ChannelSet compactAux{};
    std::array<ChannelSet, kUpperBands> compactBand{};

    /// `data` without the repetition in slot 0, and with null for the speakers outside the mask.
    SpeakerSet realChannels(uint32_t onlyInMask = ~0u) const;
};

/// The frames of each plane that a channel has. 0 leaves a plane out.
struct PlaneSizes {
    uint32_t frames = 0;
    uint32_t bandFrames = 0;
    uint32_t auxFrames = 0;

    /// With a back centre, keeps side left at compact position 6, which the back centre takes otherwise.
    bool keepSide = false;

    size_t floatsPerChannel() const { return size_t{frames} + auxFrames + kUpperBands * bandFrames; }
};

/// The speaker at each compact position of a stream with this mask; kSpeakerSlots where there is none.
///
/// The positions are those of the cores' layouts. Their 6.1 has a back pair and a back centre, and a 6.1
/// stream with side speakers maps to it, so its sides take the back pair's positions: otherwise no core
/// would see its side left.
std::array<SpeakerSlot, kChannelPositions> compactSpeakers(uint32_t mask, bool keepSide = false);

/// Lays out `base`, which holds channelCount x floatsPerChannel() floats, channel after channel.
EfxBuffer MapChannelBuffers(const EfxFormat& format, float* base, const PlaneSizes& planes);

/// Cores look for a lone channel at position 0, where MapChannelBuffers() repeats only its main plane.
void repeatAtPositionZero(EfxBuffer& mono);

/// Calls visit(slot, samples) once for each channel that the buffer has, in slot order.
template <class Visit>
void forEachChannel(const EfxBuffer& buffer, Visit visit) {
    const SpeakerSet channels = buffer.realChannels();
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        if (channels[slot])
            visit(slot, channels[slot]);
    }
}

/// The channels of a buffer in slot order, without gaps.
class ChannelList {
public:
    explicit ChannelList(const EfxBuffer& buffer, uint32_t onlyInMask = ~0u);

    size_t size() const { return count_; }
    float* operator[](size_t index) const { return channels_[index]; }
    float* const* begin() const { return channels_.data(); }
    float* const* end() const { return begin() + count_; }

private:
    SpeakerSet channels_{};
    size_t count_ = 0;
};

/// For cores that take one channel each: calls process(core, samples) for every whole block in `frames`,
/// channel after channel. Channels beyond the last core are left alone.
template <class Cores, class Process>
void forEachChannelBlock(const EfxBuffer& buffer, Cores& cores, uint32_t frames, uint32_t blockFrames,
                         Process process) {
    const ChannelList channels(buffer);
    for (size_t c = 0; c < channels.size() && c < cores.size(); ++c) {
        for (uint32_t done = 0; done + blockFrames <= frames; done += blockFrames)
            process(cores[c], channels[c] + done);
    }
}

/// Writes `frames` frames of the channels, from `firstFrame` on, as frames of `channelCount` samples.
/// Places for which there is no channel become silent.
void interleaveChannels(float* interleaved, uint32_t channelCount, const ChannelList& channels,
                        uint32_t firstFrame, uint32_t frames);

/// The reverse: spreads interleaved frames over the channels, from `firstFrame` on. This is how the engine's
/// input reaches a chain, so a sample arrives as `dsp_bounded_sample` makes it.
void deinterleaveBounded(const ChannelList& channels, uint32_t firstFrame, const float* interleaved,
                         uint32_t channelCount, uint32_t frames);

/// Zeroes the main plane of every channel, or the one buffer of an interleaved format.
void silence(const EfxBuffer& buffer, const EfxFormat& format, uint32_t frames);

/// Writes `value` into the first `frames` samples of each channel.
void FillChannels(std::span<float* const> channels, uint32_t frames, float value);

/// Above 48 kHz, copies every upper band that both buffers have in different memory.
void CopyHighRateChannels(const EfxBuffer& target, const EfxBuffer& source, uint32_t frames, uint32_t rate);

// These fill a core's table from the first `count` compact positions, and move it on by a block. The
// number tells which sets: 2 the main ones, 4 the main and auxiliary ones, 8 the main ones and the bands.
void LoadChannelPointers2(size_t count, band_table& table, const EfxBuffer& inPlace);
void LoadChannelPointers4(size_t count, band_table& table, const EfxBuffer& inPlace);
void LoadChannelPointers8(size_t count, band_table& table, const EfxBuffer& inPlace);
void LoadChannelPointers2InOut(size_t count, band_table& table, const EfxBuffer& in, const EfxBuffer& out);
void LoadChannelPointers4InOut(size_t count, band_table& table, const EfxBuffer& in, const EfxBuffer& out);
void LoadChannelPointersInOut(size_t count, band_table& table, const EfxBuffer& in, const EfxBuffer& out);
void AdvanceChannelPointers2(size_t count, band_table& table, uint32_t frames);
void AdvanceChannelPointers4(size_t count, band_table& table, uint32_t frames);
void AdvanceChannelPointers8(size_t count, band_table& table, uint32_t frames);

/// Moves every pointer that is not null on by `frames`.
void advanceChannels(std::span<float*> channels, uint32_t frames);

}  // namespace qvapo
