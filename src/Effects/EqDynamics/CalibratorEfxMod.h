#pragma once

#include <array>

#include "DSP/LumoDSP/EqDynamics/Calibrator.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// Master level, mute, output trim and the centre speaker's filter. As a speaker calibrator it also gives
/// each speaker a trim, a polarity and a delay, as long as the stream plays on its own layout.
class CCalibratorEfxMod final : public CCoreEfxMod {
public:
    enum class Variant { Plain, SpeakerCalibrator };

    explicit CCalibratorEfxMod(Variant variant = Variant::Plain);

    void SetSpeakerCalibratorMode(bool on) { speakerCalibrator_ = on; }

private:
    HRESULT reserve() override;
    void configure() override;
    void apply() override;

    bool isProcessing() const override { return active() && mayProcessSpeakers(); }
    void processBlock(const band_table& io) override { calibrator_process(core_, io); }
    void clearAudio() override { calibrator_clear_delay(core_); }

    Setting<bool> centerFilter_;
    Setting<float> masterLevelDb_;
    Setting<bool> mute_;
    Setting<float> outputTrimDb_;
    std::array<Setting<float>, kChannelPositions> trimsDb_;
    std::array<Setting<bool>, kChannelPositions> polarities_;
    std::array<Setting<float>, kChannelPositions> delaysSeconds_;

    bool speakerCalibrator_ = false;
    calibrator_state core_;
};

}  // namespace qvapo
