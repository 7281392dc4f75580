#pragma once

#include "DSP/LumoDSP/VoiceCapture/VoiceFraming.h"
#include "Module/CoreEfxMod.h"

namespace qvapo {

/// A module that stands between CSTFTEfxMod and CISTFTEfxMod and works on their spectra in place.
/// Outside such a section there is no second plane, and the audio passes untouched.
class CSpectralEfxMod : public CCoreEfxMod {
protected:
    /// The block size is the longest hop at every rate, because the container asks for it before the
    /// rate is final.
    explicit CSpectralEfxMod(const GUID& effect = {})
        : CCoreEfxMod({.blockSize = kMaxVoiceHop, .formats = Formats::PlanarFloat, .effect = effect}) {}

    /// One spectrum of hop() bins for each channel: real parts in `io.in`, imaginary ones in `io.inAux`.
    virtual void processSpectra(const band_table& io) = 0;

    uint32_t fftSize() const { return voiceFftSize(inFormat_.sampleRate); }
    uint32_t hop() const { return fftSize() / 2; }

    /// For a core at the base rate that takes a hop a call, of a pair of microphones or else of one.
    core_config spectralConfig() const;

private:
    void processBlock(const band_table& block) final;
};

}  // namespace qvapo
