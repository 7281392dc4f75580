#include "Effects/VoiceCapture/SpectralEfxMod.h"

namespace qvapo {

core_config CSpectralEfxMod::spectralConfig() const {
    core_config config = baseRateConfig();
    config.inLayout =
        CaptureMaskToSpeakerConfig(CopyFormatFillMask(inFormat_, outFormat_).channelMask, kSpeakerConfigMono);
    config.blockFrames = hop();
    return config;
}

void CSpectralEfxMod::processBlock(const band_table& block) {
    if (!block.inAux[0])
        return;
    processSpectra(block);
    // Short hops occur only at low rates, where there are no upper bands to move on.
    for (uint32_t offset = hop(); offset < blockSize_; offset += hop()) {
        band_table io = block;
        AdvanceChannelPointers4(kChannelPositions, io, offset);
        processSpectra(io);
    }
}

}  // namespace qvapo
