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
    const MicBeamWeights* forRate(uint32_t sampleRate) const { return weights_.find(sampleRate); }

private:
    void parseSection(TextScanner& file);
    void parseBlock(TextScanner& file, std::string_view rateText, std::string_view countsText);

    PerRate<MicBeamWeights> weights_;
};

}  // namespace qvapo
