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

}  // namespace qvapo
