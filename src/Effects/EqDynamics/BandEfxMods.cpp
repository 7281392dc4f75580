/*
 * Splits a stream at two or four times the base rate into bands for the modules of a section, and
 * joins the bands again behind it. CBandEfxMod holds what both ends share: the decision whether to
 * split, the buffer that upstream audio is pulled into, and the mapping from speaker slots to
 * filter bank channels. The splitter pulls more frames than it puts out, the combiner fewer. With
 * a decimation of 1 the splitter pulls straight into the caller's buffer and the combiner copies
 * the audio through.
 */
#include "Effects/EqDynamics/BandEfxMods.h"

#include <algorithm>

#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {
namespace {

constexpr uint32_t kMaxSampleRate = 192000;

/// The block size of most modules in a section, in frames of the section.
constexpr uint32_t kSectionBlockFrames = 128;

}  // namespace

CBandEfxMod::CBandEfxMod(uint32_t blockSize, const Key<bool>& enableKey)
    : CSettingsEfxMod({.blockSize = blockSize, .formats = Formats::Proposed}) {
    bindEnable(enableKey, true);
}

// Replaces the block size given to the constructor, even when the base call fails: 1 up to 48000
// Hz, 256 up to 96000 and 512 above.
HRESULT CBandEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    const HRESULT result = CSettingsEfxMod::SetFormats(in, out);
    const uint32_t rate = inFormat_.sampleRate;
    blockSize_ = rate <= 48000 ? 1 : kSectionBlockFrames * (rate <= 96000 ? 2 : 4);
    return result;
}

// The result is both the ratio of the rates and the number of bands, the lowest included; 1 means
// that nothing is split.
uint32_t CBandEfxMod::decimation() const {
    const uint32_t multiple = SampleRateMultiple(inFormat_.sampleRate);
    const bool splits =
        (multiple == 2 || multiple == 4) && outFormat_.sampleRate <= kMaxSampleRate && highBandEnabled();
    return splits ? multiple : 1;
}

// blockFrames counts at the full rate, so that one block yields kBandFrames in each band.
core_config CBandEfxMod::bankConfig() const {
    return {.inLayout = DSP_LAYOUT_7_1,  // every position; see channelsOf()
            .outLayout = DSP_LAYOUT_7_1,
            .sampleRate = inFormat_.sampleRate,
            .blockFrames = kBandFrames * decimation()};
}

void CBandEfxMod::reserveOwn(const PlaneSizes& planes) {
    own_ = WorkBuffer(CopyFormatFillMask(inFormat_, outFormat_), planes);
    channels_ = own_.descriptor().realChannels();
    if (inFormat_.channelCount == 1)
        repeatAtPositionZero(own_.descriptor());
}

// The frame count starts at 0 and is capped at the number asked for, which bounds the loops of the
// callers. caller.frames is put back because Process() adds its own output to it, whatever
// pullInto() has left there.
HRESULT CBandEfxMod::pullOwn(uint32_t frames, EfxBuffer& caller) {
    const uint32_t callerFrames = caller.frames;
    EfxBuffer& own = own_.descriptor();
    own.frames = 0;
    own_.clear();
    const HRESULT result = pullInto(own_, frames, caller);
    own.frames = std::min(own.frames, frames);
    caller.frames = callerFrames;
    return result;
}

// Packs the slots in use into the first positions, in slot order: slots 0, 1 and 4 become channels
// 0, 1 and 2, and the rest stay null. Input and output planes go through the same channels_, so a
// channel has the same position on both sides. A mono stream without a plane in its slot falls
// back to plane 0.
ChannelSet CBandEfxMod::channelsOf(const SpeakerSet& planes) const {
    ChannelSet set{};
    for (size_t slot = 0, next = 0; slot < kSpeakerSlots && next < set.size(); ++slot) {
        if (channels_[slot])
            set[next++] = planes[slot];
    }
    if (inFormat_.channelCount == 1 && !set[0])
        set[0] = planes[0];
    return set;
}

CBandSplitEfxMod::CBandSplitEfxMod() : CBandEfxMod(kBandFrames, QVPKEY_ORIM_BandSplit_Enable) {}

HRESULT CBandSplitEfxMod::reserve() {
    core_ = {};
    delay_ = {};
    // frameCount_ counts frames of one band here, and the input needs decimation() times as many.
    reserveOwn({.frames = decimation() * frameCount_});
    return S_OK;
}

void CBandSplitEfxMod::configure() {
    band_split_init(core_, bankConfig(), work_.data(), bandLayout());
    band_split_delay_init(delay_, bankConfig(), bandLayout());
}

HRESULT CBandSplitEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const uint32_t bandCount = decimation();
    if (bandCount == 1)
        return pull(frames, buffer);
    // With four bands, a call for 128 frames pulls 512.
    const HRESULT result = pullOwn(frames * bandCount, buffer);
    if (FAILED(result))
        return result;

    band_table io{.in = channelsOf(own_.descriptor().data), .out = pointersTo(bands_[0])};
    std::array<ChannelSet, kMostBands> targets{channelsOf(buffer.data)};
    for (size_t band = 0; band < kUpperBands; ++band) {
        // Input and output of an upper band are the same array, so the delay works in place on
        // what the split has left there.
        io.inBand[band] = io.outBand[band] = pointersTo(bands_[1 + band]);
        targets[1 + band] = channelsOf(buffer.band[band]);
    }
    const size_t channels = std::min<size_t>(inFormat_.channelCount, kChannelPositions);
    for (ChannelSet& set : io.inBand)
        std::fill(set.begin() + channels, set.end(), nullptr);  // spares the delay the absent channels

    // Only whole blocks are processed; a shorter rest is dropped.
    const uint32_t blocks = own_.descriptor().frames / core_.blockFrames;
    for (size_t block = 0; block < blocks; ++block) {
        band_split_process(core_, io);
        band_split_delay_process(delay_, io);
        // Only the input moves on. The arrays in bands_ are filled anew for each block, and the
        // copies below find their place from the block number.
        advanceChannels(io.in, core_.blockFrames);
        for (size_t band = 0; band < bandCount; ++band) {
            for (size_t c = 0; c < channels; ++c) {
                // A channel without a plane in the caller's buffer is skipped.
                if (float* target = targets[band][c])
                    std::copy_n(bands_[band][c].data(), kBandFrames, target + block * kBandFrames);
            }
        }
    }
    buffer.frames += blocks * kBandFrames;
    return result;
}

CBandCombineEfxMod::CBandCombineEfxMod()
    : CBandEfxMod(kSectionBlockFrames * kMostBands, QVPKEY_ORIM_BandCombine_Enable) {}

HRESULT CBandCombineEfxMod::reserve() {
    core_ = {};
    // While the audio is passed on, the section works on whole blocks of the stream, in every plane.
    reserveOwn({.frames = frameCount_, .bandFrames = frameCount_, .auxFrames = frameCount_});
    return S_OK;
}

HRESULT CBandCombineEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (decimation() == 1)
        return passOn(frames, buffer);
    // The section runs at the lower rate: 512 frames of output at a decimation of 4 take 128 from
    // it.
    const HRESULT result = pullOwn(frames / decimation(), buffer);
    if (FAILED(result))
        return result;

    const EfxBuffer& section = own_.descriptor();
    band_table io{.in = channelsOf(section.data), .out = channelsOf(buffer.data)};
    for (size_t band = 0; band < kUpperBands; ++band)
        io.inBand[band] = channelsOf(section.band[band]);
    io.outBand[1] = pointersTo(upperHalf_);

    // A decimation of 2 has one upper band, 4 has three; the pointers of unused bands stay where
    // they are.
    const size_t upperBands = decimation() - 1;
    for (uint32_t blocks = section.frames / kBandFrames; blocks > 0; --blocks) {
        band_combine_process(core_, io);
        advanceChannels(io.in, kBandFrames);
        for (size_t band = 0; band < upperBands; ++band)
            advanceChannels(io.inBand[band], kBandFrames);
        // The output advances by a block at the full rate while the inputs advance by kBandFrames.
        // It goes straight to the caller's planes, with no copy afterwards.
        advanceChannels(io.out, core_.blockFrames);
        buffer.frames += core_.blockFrames;
    }
    return result;
}

// Passes on the main planes only, not the upper bands. A failed pull does not return early: the
// frames it reported are still copied, and its result goes back to the caller. The count is set
// here, not added to.
HRESULT CBandCombineEfxMod::passOn(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pullOwn(frames, buffer);
    const EfxBuffer& section = own_.descriptor();
    const ChannelSet from = channelsOf(section.data);
    const ChannelSet to = channelsOf(buffer.data);
    dsp_copy_masked_channels(to.data(), from.data(), ~0u, kChannelPositions, section.frames);
    buffer.frames = section.frames;
    return result;
}

}  // namespace qvapo
