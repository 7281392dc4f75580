#include "Effects/Spatial/MatrixEncoderEfxMod.h"

#include "DSP/Primitives/Kernels.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo {
namespace {

constexpr RateRange kRates{44100, 384000};

}  // namespace

CMatrixEncoderEfxMod::CMatrixEncoderEfxMod() : CLayoutMixEfxMod(kEffectVirtualSurround) {
    bindEnable(PKEY_QV_MatrixEncoder_1, true);
    watch(PKEY_QV_MatrixEncoder_2);
}

bool CMatrixEncoderEfxMod::isSwitching() const {
    const bool encodes = outFormat_.channelMask == kMaskStereo && inFormat_.channelMask != kMaskStereo;
    return encodes && CLayoutMixEfxMod::isSwitching();
}

bool CMatrixEncoderEfxMod::isProcessing() const { return active() && mayProcess(kRates); }

// Upstream is handed the caller's buffer only if that has the speakers that it will write.
HRESULT CMatrixEncoderEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!isProcessing() && compatibleFormats(inFormat_, outFormat_))
        return pull(frames, buffer);
    return CLayoutMixEfxMod::Process(frames, buffer);
}

void CMatrixEncoderEfxMod::mix(const LayoutBlock& block) {
    // Mono and stereo have no speaker in common: a copy by speaker would leave the stream silent.
    if (isProcessing() || (block.inputMask & block.outputMask) == 0)
        encoder_.process(block);
    else
        dsp_copy_masked_channels(block.out.data(), block.in.data(), block.inputMask, kSpeakerSlots,
                                 block.frames);
}

}  // namespace qvapo
