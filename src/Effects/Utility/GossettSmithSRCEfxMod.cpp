#include "Effects/Utility/GossettSmithSRCEfxMod.h"

#include "DSP/LumoDSP/Utility/GsSrcTables.h"
#include "Module/Keys/UtilityKeys.h"

namespace qvapo {

CGossettSmithSRCEfxMod::CGossettSmithSRCEfxMod()
    : CCoreEfxMod({.blockSize = 64, .formats = Formats::PlanarFloat}) {
    bindEnable(PKEY_QV_GossettSmithSRC_1);
    // Registered, but they change nothing: binding the speaker mode would restart the filter.
    watch(PKEY_QV_SharedEnable);
    watch(QVPKEY_ORIM_Speaker_Mode);
}

void CGossettSmithSRCEfxMod::configure() {
    if (!isPlaybackRate(outFormat_.sampleRate))
        return;
    gs_src_init(core_, blockSize_,
                {.mode = GS_SRC_FIXED_OUTPUT,
                 .table = gs_src_table_for(inFormat_.sampleRate),
                 .inputRate = inFormat_.sampleRate,
                 .outputRate = outFormat_.sampleRate,
                 .channels = kChannelPositions});
}

bool CGossettSmithSRCEfxMod::isProcessing() const {
    return active() && isPlaybackRate(outFormat_.sampleRate);
}

void CGossettSmithSRCEfxMod::processBlock(const band_table& io) {
    uint32_t frames = blockSize_;
    gs_src_process(frames, core_, io);
}

}  // namespace qvapo
