#include "Module/CoreEfxMod.h"

namespace qvapo {

HRESULT CCoreEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;

    band_table io;
    LoadChannelPointers4(kChannelPositions, io, buffer);
    LoadChannelPointers8(kChannelPositions, io, buffer);
    for (uint32_t left = frames; left >= blockSize_; left -= blockSize_) {
        processBlock(io);
        AdvanceChannelPointers8(kChannelPositions, io, blockSize_);
        advanceChannels(io.inAux, blockSize_);
        advanceChannels(io.outAux, blockSize_);
    }
    return result;
}

core_config CCoreEfxMod::coreConfig(uint32_t sampleRate) const {
    const auto layoutOf = [](const EfxFormat& format, const EfxFormat& otherSide) {
        return ChannelMaskToSpeakerConfig(CopyFormatFillMask(format, otherSide).channelMask,
                                          kSpeakerConfigStereo);
    };
    return {
        .inLayout = layoutOf(inFormat_, outFormat_),
        .outLayout = SelectSpeakerConfigForMode(outFormat_.channelCount, speakerMode_.live(),
                                                layoutOf(outFormat_, inFormat_)),
        .sampleRate = sampleRate,
        .blockFrames = blockSize_,
        .upperBands = SampleRateMultipleIndex(inFormat_.sampleRate),
    };
}

}  // namespace qvapo
