#pragma once

#include "DSP/LumoDSP/EqDynamics/PeakLimiter.h"
#include "Effects/EqDynamics/LookAheadEfxMod.h"

namespace qvapo {

/// Holds the output at full scale: always, or only for a set time after the stream starts.
class COrimLimiterEfxMod final : public CLookAheadEfxMod {
public:
    COrimLimiterEfxMod();

private:
    HRESULT initialize() override;
    HRESULT reserve() override;
    void configure() override;
    void apply() override { peak_limiter_set_param(core_, PEAK_LIMITER_ENABLE, asParam(active())); }
    void start() override;

    bool isProcessing() const override;
    void processBlock(std::span<float* const> channels) override;
    void clearAudio() override { peak_limiter_clear_delay(core_); }

    float activeSeconds_ = 0.0f;  ///< 0: without end
    uint32_t remainingBlocks_ = 0;
    uint32_t layoutId_ = 0;
    peak_limiter_state core_;
};

}  // namespace qvapo
