#pragma once

#include "DSP/LumoDSP/EqDynamics/LimiterRefComponent.h"
#include "Effects/EqDynamics/LookAheadEfxMod.h"

namespace qvapo {

/// Protects the speakers from what other effects add: it limits while any of them is switched on.
class CLimiterEfxMod final : public CLookAheadEfxMod {
public:
    CLimiterEfxMod();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT offerFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT reserve() override;
    bool isProcessing() const override;
    void processBlock(std::span<float* const> channels) override { limiter_ref_process(core_, channels); }
    void clearAudio() override { limiter_ref_clear_delay(core_); }

    bool knownLayout_ = false;
    limiter_ref_state core_;
};

}  // namespace qvapo
