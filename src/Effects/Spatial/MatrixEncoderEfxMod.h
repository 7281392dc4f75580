#pragma once

#include "DSP/LumoDSP/Spatial/MatrixEncoder.h"
#include "Effects/Spatial/LayoutMixEfxMod.h"

namespace qvapo {

/// Matrix-encodes surround sound for a stereo output, and mixes down for any other. While it is off it folds
/// nothing: the speakers that the output lacks are lost, unless that would be all of them.
class CMatrixEncoderEfxMod final : public CLayoutMixEfxMod {
public:
    CMatrixEncoderEfxMod();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    void configure() override { encoder_ = {}; }
    void clearAudio() override { encoder_ = {}; }
    void mix(const LayoutBlock& block) override;
    bool isSwitching() const override;
    bool isProcessing() const override;

    MatrixEncoder encoder_;
};

}  // namespace qvapo
