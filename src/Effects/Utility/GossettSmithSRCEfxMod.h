#pragma once

#include "DSP/LumoDSP/Utility/GsSrc.h"
#include "DSP/Primitives/ChannelDelay.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// Runs the front pair through the rate converter. Its two rates are equal here, which leaves just the
/// converter's low-pass and its delay of half the filter; the other speakers are held back by as much,
/// unfiltered, so that every channel keeps in step. Streams outside 44.1 to 192 kHz pass untouched.
class CGossettSmithSRCEfxMod final : public CCoreEfxMod {
public:
    CGossettSmithSRCEfxMod();

private:
    HRESULT reserve() override;
    void configure() override;
    bool isProcessing() const override;
    void processBlock(const band_table& io) override;
    void clearAudio() override;

    GsSrcState core_;
    ChannelDelay others_;  ///< the positions after the pair
};

}  // namespace qvapo
