#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "DSP/Primitives/Speakers.h"

// Stream formats, channel masks and sample rates.

namespace qvapo {

/// The format of one side of a module.
struct EfxFormat {
    uint32_t sampleRate = 44100;
    uint32_t channelCount = 2;
    uint32_t channelMask = kMaskStereo;  ///< 0: not given; see CopyFormatFillMask()
    bool interleaved = false;            ///< as the engine delivers it; otherwise one buffer per channel
    uint16_t bitsPerSample = 0;
    bool isAc3 = false;  ///< AC-3 over S/PDIF; otherwise 32-bit float

    bool isPlanarFloat() const { return !interleaved && !isAc3; }

    /// Some modules offer float formats without a bit depth, so only AC-3 goes by `bitsPerSample`.
    uint32_t bytesPerSample() const {
        return isAc3 && bitsPerSample >= 8 ? bitsPerSample / 8 : sizeof(float);
    }
    uint32_t bytesPerFrame() const { return channelCount * bytesPerSample(); }

    /// The channel mask, or the default one of the channel count if none is given.
    uint32_t maskOrDefault() const;

    /// The same stream on these speakers, one channel for each.
    EfxFormat withSpeakers(uint32_t mask) const;

    /// The stream as an engine sees it that takes a mono channel for both front speakers.
    EfxFormat atLeastStereo() const { return channelCount == 1 ? withSpeakers(kMaskStereo) : *this; }
};

/// Equal in everything but the bit depth.
bool sameFormat(const EfxFormat& a, const EfxFormat& b);

/// The same stream, interleaved or not: equal rate, channel count and coding, and masks that are equal
/// unless one of them is not given.
bool compatibleFormats(const EfxFormat& a, const EfxFormat& b);

/// Whether two sides are both per channel and differ in nothing but their speakers.
bool differOnlyInLayout(const EfxFormat& in, const EfxFormat& out);

/// The formats that a module takes on one side, given a format on the other.
struct FormatList {
    std::vector<EfxFormat> formats;

    /// If set, there are two entries, the lowest and the highest format: rate and channel count may lie
    /// between theirs, and everything else is as in the first.
    bool isRange = false;
};

enum class MaskList {
    Plain,     ///< for 4, 6 and 7 channels: the format's own mask
    Extended,  ///< for those counts: every layout that has that many speakers
};

/// The channel masks acceptable for a format's channel count, ending with 0; none for 5 or more than 8.
std::vector<uint32_t> GetSupportedChannelMasks(const EfxFormat& format, MaskList kind = MaskList::Plain);

/// 0 for 5 channels and for more than 8.
uint32_t DefaultChannelMask(uint32_t channelCount);

constexpr uint32_t CountChannels(uint32_t mask) { return std::popcount(mask); }

/// `source` with a mask: its own, else that of a `reference` with as many channels, else the default.
EfxFormat CopyFormatFillMask(const EfxFormat& source, const EfxFormat& reference);

/// 44100 or 48000 for twice, four and eight times these rates; any other rate as it is.
uint32_t BaseSampleRate(uint32_t rate);

/// Sample rates, both ends included.
struct RateRange {
    uint32_t lowest;
    uint32_t highest;

    constexpr bool contains(uint32_t rate) const { return rate >= lowest && rate <= highest; }
};

/// The rates that most playback effects have filters for.
inline constexpr RateRange kPlaybackRates{44100, 192000};
constexpr bool isPlaybackRate(uint32_t rate) { return kPlaybackRates.contains(rate); }

/// How many times 44100 goes into a rate, and at least 1.
uint32_t SampleRateMultiple(uint32_t rate);

/// The upper bands that a band-split stream of this rate carries: 0 at 48 kHz, 1 at 96, 3 at 192.
uint32_t SampleRateMultipleIndex(uint32_t rate);

}  // namespace qvapo
