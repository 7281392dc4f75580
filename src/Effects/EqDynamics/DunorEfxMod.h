#pragma once

#include "DSP/LumoDSP/EqDynamics/PlugAGCCompressor.h"
#include "Effects/EqDynamics/LookAheadEfxMod.h"
#include "Module/BandDelay.h"

namespace qvapo {

/// Levels the front pair, or a mono stream, with the AGC compressor. Other speakers are not levelled, but
/// delayed along with the pair, so that every channel keeps in step with the look-ahead.
class CDunorEfxMod final : public CLookAheadEfxMod {
public:
    CDunorEfxMod();

    /// Stores both sides as two channels. Fails above 48 kHz, where on a whole stream the module runs with
    /// the time constants of 48 kHz all the same.
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    /// Between a band split and its combine, holds the upper bands back with the levelled main planes.
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT reserve() override;
    void configure() override;
    void apply() override { plug_.SetEnabled(active()); }

    bool isProcessing() const override;
    void processBlock(std::span<float* const> channels) override;
    void clearAudio() override;

    CDummySource source_;
    CPlugAGCCompressor plug_{source_};
    BandDelay bands_;
};

}  // namespace qvapo
