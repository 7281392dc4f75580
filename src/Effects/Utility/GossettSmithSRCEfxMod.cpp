#include "Effects/Utility/GossettSmithSRCEfxMod.h"

#include "DSP/LumoDSP/Utility/GsSrcTables.h"
#include "Module/Keys/UtilityKeys.h"

namespace qvapo {
namespace {

constexpr uint32_t kConvertedChannels = 2;

}  // namespace

CGossettSmithSRCEfxMod::CGossettSmithSRCEfxMod()
    : CCoreEfxMod({.blockSize = 64, .formats = Formats::PlanarFloat}) {
    bindEnable(PKEY_QV_GossettSmithSRC_1);
    // Registered, but they change nothing: binding the speaker mode would restart the filter.
    watch(PKEY_QV_SharedEnable);
    watch(QVPKEY_ORIM_Speaker_Mode);
}

HRESULT CGossettSmithSRCEfxMod::reserve() {
    others_.reserve(kChannelPositions - kConvertedChannels, GsSrcState::kMostTaps / 2);
    return S_OK;
}

void CGossettSmithSRCEfxMod::configure() {
    if (!isPlaybackRate(outFormat_.sampleRate))
        return;
    const GsSrcTable table = gs_src_table_for(inFormat_.sampleRate);
    gs_src_init(core_, blockSize_,
                {.mode = GS_SRC_FIXED_OUTPUT,
                 .table = table,
                 .inputRate = inFormat_.sampleRate,
                 .outputRate = outFormat_.sampleRate,
                 .channels = kConvertedChannels});
    // The filter is symmetric about its centre tap, which is where its input comes out.
    others_.setDelay(table.taps / 2);
}

void CGossettSmithSRCEfxMod::clearAudio() {
    gs_src_clear_history(core_);
    others_.clear();
}

bool CGossettSmithSRCEfxMod::isProcessing() const {
    return active() && isPlaybackRate(outFormat_.sampleRate);
}

void CGossettSmithSRCEfxMod::processBlock(const band_table& io) {
    uint32_t frames = blockSize_;
    gs_src_process(frames, core_, io);
    others_.process(std::span(io.out).subspan(kConvertedChannels), blockSize_);
}

}  // namespace qvapo
