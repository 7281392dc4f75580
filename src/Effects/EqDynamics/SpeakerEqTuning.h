#pragma once

#include <array>
#include <string>
#include <string_view>

#include "DSP/LumoDSP/EqDynamics/SpeakerEq.h"

// The filter sets of the speaker equaliser and their text files. docs/settings.md gives the format.

namespace qvapo {

/// The responses of the front pair for one family of sample rates, packed as in Fft.h.
struct SpeakerResponses {
    using Bins = std::array<float, kSpeakerEqMaxBins>;

    /// Flat.
    constexpr SpeakerResponses() noexcept {
        for (size_t channel = 0; channel < kSpeakerEqChannels; ++channel) {
            re[channel].fill(1.0f);
            im[channel][0] = 1.0f;
        }
    }

    /// Points into this object.
    speaker_eq_filters filters() const {
        return {fftSize, {re[0].data(), re[1].data()}, {im[0].data(), im[1].data()}};
    }

    uint32_t fftSize = 2 * kSpeakerEqMaxBins;
    std::array<Bins, kSpeakerEqChannels> re{};
    std::array<Bins, kSpeakerEqChannels> im{};
};

struct SpeakerEqTuning {
    std::string name;
    float bypassGain = 1.0f;  ///< linear
    SpeakerResponses at44100;
    SpeakerResponses at48000;

    /// Flat for a rate that is not 1, 2 or 4 times one of the two.
    const SpeakerResponses& responsesFor(uint32_t sampleRate) const;
};

/// Changes what the text mentions. A block of responses that the core could not use is ignored as a whole.
void parseSpeakerEqTuning(std::string_view text, SpeakerEqTuning& tuning);

}  // namespace qvapo
