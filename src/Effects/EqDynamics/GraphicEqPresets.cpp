#include "Effects/EqDynamics/GraphicEqPresets.h"

#include <algorithm>
#include <string>

#include "Module/TuningFile.h"

namespace qvapo {
namespace {

void scanBands(TextScanner& text, const std::string& item, eq_band_values& values) {
    for (size_t band = 0; band < values.size(); ++band)
        text.scan(item + std::to_string(band) + " %f\n", values[band]);
}

/// An item that is not there keeps its value. Blank lines after the block count as part of it.
void scanBlock(TextScanner& text, GraphicEqPreset& preset) {
    text.scan("NumBands %d\n", preset.bandCount);
    text.scan("PreampGain %f\n", preset.preampDb);
    scanBands(text, "Gain", preset.gainsDb);
    scanBands(text, "CenterFreq", preset.centresHz);
    scanBands(text, "Bandwidth", preset.widthsHz);
    text.scan("\n");
}

}  // namespace

GraphicEqPresets::GraphicEqPresets(std::string_view tuningText) {
    TextScanner text(tuningText);
    GraphicEqPreset working{.enable = true};  // carries over from block to block
    while (const auto heading = text.readLine()) {
        if (!heading->starts_with("OrimEQForTuning"))
            continue;
        while (const auto line = text.readSectionLine()) {
            if (!line->starts_with("fs"))
                continue;
            float sampleRate = 0.0f;
            scanLine(*line, "fs %f\n", sampleRate);
            scanBlock(text, working);
            store(sampleRate, working);
        }
    }
}

void GraphicEqPresets::store(float sampleRate, const GraphicEqPreset& preset) {
    if (preset.bandCount < 1 || preset.bandCount > static_cast<int>(kEqBands))
        return;
    for (size_t i = 0; i < kRates.size(); ++i) {
        if (static_cast<float>(kRates[i]) == sampleRate)
            presets_[i] = preset;
    }
}

const GraphicEqPreset* GraphicEqPresets::find(uint32_t sampleRate) const {
    const size_t index = std::ranges::find(kRates, sampleRate) - kRates.begin();
    return index < presets_.size() ? &presets_[index] : nullptr;
}

}  // namespace qvapo
