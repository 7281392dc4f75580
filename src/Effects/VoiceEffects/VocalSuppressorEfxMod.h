#pragma once

#include <array>

#include "DSP/LumoDSP/VoiceEffects/VocalSuppressor.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// Removes centred vocals from the front pair, for karaoke. It fades in, also when it comes on again, but
/// stops at once when it is switched off. Other channels, and a stream without a front pair, pass unchanged.
class CVocalSuppressorEfxMod final : public CCoreEfxMod {
public:
    CVocalSuppressorEfxMod();

private:
    HRESULT reserve() override;
    void configure() override { vocal_suppressor_init(core_, planeRateConfig()); }
    void apply() override;
    void clearAudio() override { vocal_suppressor_clear_history(core_); }
    void processBlock(const band_table& io) override;

    void ClearHistory() { core_ = {}; }

    /// All but the switch. A parameter's property id is its index in the core.
    std::array<Setting<float>, VOCAL_PARAM_COUNT - 1> parameters_;
    VocalSuppressorState core_;
};

}  // namespace qvapo
