#include "Effects/Utility/TestHarness/ChainEnds.h"

#include <algorithm>

#include "DSP/Primitives/Kernels.h"
#include "Effects/Utility/TestHarness/ChannelMap.h"

namespace qvapo {
namespace {

/// Calls visit(slot, position, index) for each channel of a format that a record can hold at `index`. That
/// is its position, except that mono without a mask, which modules take for a centre, lies at 0.
template <class Visit>
void forEachRecordChannel(const EfxFormat& format, Visit visit) {
    const uint32_t mask = format.maskOrDefault();
    const bool unnamedMono = format.channelCount == 1 && format.channelMask == 0;
    for (size_t slot = 0; slot < kSpeakerSlots; ++slot) {
        const bool present = mask != 0 ? hasSpeaker(mask, slot) : slot < format.channelCount;
        if (const std::optional<size_t> position = channelBufferOf(slot); present && position)
            visit(slot, *position, unnamedMono ? 0 : *position);
    }
}

void copyIfPresent(float* target, const float* source, uint32_t frames) {
    if (source)
        dsp_buffer_copy(target, source, frames);
}

}  // namespace

void EfxModSource::setBlock(const band_table& record, uint32_t frameLimit) {
    record_ = record;
    frameLimit_ = frameLimit;
}

HRESULT EfxModSource::Process(uint32_t frames, EfxBuffer& buffer) {
    if (frameLimit_ != 0)
        frames = std::min(frames, frameLimit_);
    forEachRecordChannel(inFormat_, [&](size_t slot, size_t, size_t index) {
        copyIfPresent(buffer.data[slot], record_.in[index], frames);
        for (size_t band = 0; band < kUpperBands; ++band)
            copyIfPresent(buffer.band[band][slot], record_.inBand[band][index], frames);
    });
    buffer.frames = frames;
    return S_OK;
}

HRESULT EfxModDest::PullBlock(const band_table& record) {
    EfxBuffer buffer;
    const auto place = [&](size_t slot, size_t position, size_t index) {
        buffer.data[slot] = buffer.compactData[position] = record.out[index];
        for (size_t band = 0; band < kUpperBands; ++band)
            buffer.band[band][slot] = buffer.compactBand[band][position] = record.outBand[band][index];
    };
    forEachRecordChannel(outFormat_, [&](size_t slot, size_t position, size_t index) {
        if (!buffer.data[0])
            place(0, 0, index);  // as in a container, slot 0 repeats the first channel
        place(slot, position, index);
    });
    return Process(frameCount_, buffer);
}

}  // namespace qvapo
