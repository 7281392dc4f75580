#pragma once

#include <array>
#include <string_view>

#include "DSP/LumoDSP/VoiceCapture/MicBeam.h"
#include "Module/TuningFile.h"

namespace qvapo {

/// The fixed beam former's weights for each rate that it works at, and the reader of their file.
/// Changed only while no stream runs.
class MicBeamWeightTable {
public:
    MicBeamWeightTable() { reset(); }

    /// Makes every weight 1, so that the beam is the plain sum of the microphones.
    void reset();

    /// Takes over every sound block of a parameter file. Weights that none covers keep their values.
    void parse(std::string_view text);

    /// Null for a rate that the table does not have.
    const MicBeamWeights* forRate(uint32_t sampleRate) const;

private:
    static constexpr std::array<uint32_t, 8> kRates{8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};

    void parseSection(TextScanner& file);
    void parseBlock(TextScanner& file, std::string_view rateText, std::string_view countsText);

    std::array<MicBeamWeights, kRates.size()> weights_;
};

}  // namespace qvapo
