#pragma once

#include "Effects/EqDynamics/EqEfxMod.h"
#include "Module/Keys/EqDynamicsKeys.h"

namespace qvapo {

/// A ten-band graphic equaliser for each ear, with one switch and one preamp. Works only on headphones.
class CChannelGraphicEQEfxMod final : public CEqEfxMod {
public:
    CChannelGraphicEQEfxMod();

private:
    static constexpr size_t kEars = 2;

    void configure() override;
    void apply() override;
    bool isProcessing() const override { return active() && speakerMode_.live() == kSpeakerModeHeadphones; }
    void processBlock(const band_table& io) override;
    void clearAudio() override;

    Setting<float> preampDb_{QVPKEY_ORIM_ChannelGraphicEQ_PreampGain, 0.0f};
    std::array<BandSettings, kEars> gainsDb_{
        makeSettings<float, kEqBands>(QVPKEY_ORIM_ChannelGraphicEQ_Gain, 0),
        makeSettings<float, kEqBands>(QVPKEY_ORIM_ChannelGraphicEQ_Gain, kEqBands)};
    std::array<eq_state, kEars> cores_;
};

}  // namespace qvapo
