/*
 * Pulls the audio into the buffer, then passes it to processBlock in place, block by block, unless
 * the pull failed or the module is not processing.
 */
#include "Effects/EqDynamics/LookAheadEfxMod.h"

#include <algorithm>

namespace qvapo {

HRESULT CLookAheadEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;

    SpeakerSet row;
    const std::span channels(row.begin(), std::ranges::copy(ChannelList(buffer), row.begin()).out);
    // Only whole blocks run: of 300 frames in blocks of 128, the last 44 stay as pulled.
    for (uint32_t left = frames; left >= blockSize_; left -= blockSize_) {
        processBlock(channels);
        advanceChannels(channels, blockSize_);
    }
    return result;
}

}  // namespace qvapo
