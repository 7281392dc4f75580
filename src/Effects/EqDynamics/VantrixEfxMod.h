#pragma once

#include "DSP/LumoDSP/EqDynamics/Vantrix.h"
#include "Module/BandDelay.h"
#include "Module/SettingsEfxMod.h"

namespace qvapo {

/// Dynamic restoration in overlapping frames. A mono stream stands for both front channels, and so passes
/// through their filters one after the other.
class CVantrixEfxMod final : public CSettingsEfxMod {
public:
    CVantrixEfxMod();

    /// Stores a mono side as stereo, and the formats even at a rate that the effect has no tables for, at
    /// which it fails. On a whole stream at such a rate the audio passes unchanged; between a band split and
    /// its combine the effect works all the same if it has tables for the rate of the planes.
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT initialize() override;
    HRESULT reserve() override;
    void configure() override;
    void apply() override;
    bool isProcessing() const override;
    void clearAudio() override;

    /// Whether the object, configured for this rate, takes the stored formats at it.
    bool takesRate(uint32_t sampleRate);

    Setting<int32_t> strength_;

    bool mono_ = false;
    bool formatsStored_ = false;
    bool formatAccepted_ = false;
    StreamStatus constructionStatus_ = kStreamUnsuccessful;
    CDummySource source_;
    CVantrix vantrix_;
    /// Between a band split and its combine, the upper bands of every speaker, a step behind as the rest.
    BandDelay bands_;
};

}  // namespace qvapo
