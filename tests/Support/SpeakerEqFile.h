#pragma once

#include <sstream>
#include <string>

#include "Support/Meters.h"

namespace qvapo::test {

/// The block of a speaker-equaliser file that holds the spectra of these impulse responses, one a channel.
inline std::string responseBlock(uint32_t sampleRate, size_t fftSize, const Audio& impulseResponses) {
    std::vector<std::vector<std::complex<double>>> spectra;
    for (Signal taps : impulseResponses) {
        taps.resize(fftSize);
        spectra.push_back(dft(taps));
        spectra.back().front().imag(spectra.back().back().real());
    }

    std::ostringstream text;
    text.precision(9);
    text << "fs " << sampleRate << '\n' << spectra.size() << ' ' << fftSize / 2 << '\n';
    for (size_t bin = 0; bin < fftSize / 2; ++bin) {
        for (const auto& spectrum : spectra)
            text << spectrum[bin].real() << ' ' << spectrum[bin].imag() << ' ';
        text << '\n';
    }
    return text.str();
}

}  // namespace qvapo::test
