#pragma once

#include "DSP/LumoDSP/Utility/GsSrc.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// Runs every channel through the rate converter. Its two rates are equal here, which leaves just the
/// converter's low-pass and its delay of half the filter, alike for all speakers. Streams outside 44.1 to
/// 192 kHz pass untouched.
class CGossettSmithSRCEfxMod final : public CCoreEfxMod {
public:
    CGossettSmithSRCEfxMod();

private:
    void configure() override;
    bool isProcessing() const override;
    void processBlock(const band_table& io) override;
    void clearAudio() override { gs_src_clear_history(core_); }

    GsSrcState core_;
};

}  // namespace qvapo
