#include "Effects/VoiceCapture/MicBeamWeightTable.h"

#include <algorithm>
#include <cmath>

namespace qvapo {
namespace {

constexpr std::string_view kBlockWord = "fs";

/// Reads past the values of a block, row by row. False if one is missing, not finite or has no place.
bool readWeights(TextScanner& file, uint32_t columns, uint32_t rows, MicBeamWeights& weights) {
    bool sound = columns <= kMicBeamMicrophones && rows <= kMicBeamBins;
    for (uint64_t i = 0; i < uint64_t{columns} * rows; ++i) {
        float re = 0;
        float im = 0;
        if (file.scan("%f %f", re, im) != 2)
            return false;
        sound = sound && std::isfinite(re) && std::isfinite(im);
        if (sound) {
            weights[i % columns].re[i / columns] = re;
            weights[i % columns].im[i / columns] = im;
        }
    }
    file.scan("\n");  // so that empty lines after a block do not end its section
    return sound;
}

}  // namespace

void MicBeamWeightTable::reset() {
    for (MicBeamWeights& weights : weights_.entries) {
        for (MicBeamSpectrum& microphone : weights) {
            microphone.re.fill(1);
            microphone.im = {1};  // the Nyquist frequency's weight
        }
    }
}

void MicBeamWeightTable::parse(std::string_view text) {
    TextScanner file(text);
    while (const auto line = file.readLine()) {
        if (startsWithIgnoringCase(*line, "micbeam") || startsWithIgnoringCase(*line, "micarrayfourtwo"))
            parseSection(file);
    }
}

void MicBeamWeightTable::parseSection(TextScanner& file) {
    while (const auto line = file.readSectionLine()) {
        if (!startsWithIgnoringCase(*line, kBlockWord))
            continue;
        const auto counts = file.readSectionLine();
        if (!counts)
            return;
        parseBlock(file, line->substr(kBlockWord.size()), *counts);
    }
}

void MicBeamWeightTable::parseBlock(TextScanner& file, std::string_view rateText,
                                    std::string_view countsText) {
    uint32_t columns = 0;
    uint32_t rows = 0;
    if (scanLine(countsText, "%u %u", columns, rows) != 2)
        return;
    float rate = 0;
    scanLine(rateText, "%f", rate);
    MicBeamWeights* const place = weights_.find(rate);

    // By way of a copy, so that a block that turns out to be faulty leaves nothing behind.
    MicBeamWeights weights = place ? *place : MicBeamWeights{};
    if (readWeights(file, columns, rows, weights) && place)
        *place = weights;
}

}  // namespace qvapo
