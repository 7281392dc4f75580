#pragma once

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlus.h"
#include "Effects/VoiceCapture/MicBeamWeightTable.h"
#include "Effects/VoiceCapture/SpectralEfxMod.h"

// The two beam formers. They share one switch, and each replaces both front channels with one beam.

namespace qvapo {

/// Forms a fixed beam on time samples, with the weights of a parameter file that it reads once, at
/// initialisation. At a rate that has no weights the audio passes untouched.
class CMicBeamEfxMod final : public CCoreEfxMod {
public:
    CMicBeamEfxMod();

private:
    HRESULT initialize() override;
    void configure() override { ConfigureCore(); }
    void apply() override { micbeam_set_param(core_, MICBEAM_ENABLE, asParam(active())); }
    bool isProcessing() const override { return active() && core_.weights; }
    void clearAudio() override { micbeam_clear_history(core_); }
    void processBlock(const band_table& io) override;

    void ResetWeights() { weights_.reset(); }

    /// E_FAIL, with the weights reset, if the value names no file that can be read.
    HRESULT LoadParameterFile(const PROPVARIANT& path);
    void ConfigureCore();

    MicBeamWeightTable weights_;
    MicBeamState core_;
};

/// Finds the sources around the microphones, keeps what comes from the front and attenuates the rest.
/// Stands in a frequency-domain section.
class CMicBeamPlusEfxMod final : public CSpectralEfxMod {
public:
    CMicBeamPlusEfxMod();

private:
    void configure() override;
    void apply() override;
    void processSpectra(const band_table& io) override;

    /// The core's parameters from the spacing to the gain, in their order.
    std::array<Setting<float>, 4> parameters_;
    MicBeamPlusState core_;
};

}  // namespace qvapo
