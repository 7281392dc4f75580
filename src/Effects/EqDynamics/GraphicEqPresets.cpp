/*
 * Parses tuning text into one preset for each rate. In every matching section the constructor
 * skips to a line that starts with "fs", lets scanBlock() read the items after it from the same
 * scanner, and has store() file a copy under that rate.
 */
#include "Effects/EqDynamics/GraphicEqPresets.h"

#include <algorithm>
#include <string>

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
    while (text.findSection("OrimEQForTuning")) {
        while (const auto line = text.readSectionLine()) {
            if (!line->starts_with("fs"))
                continue;
            float sampleRate = 0.0f;
            scanLine(*line, "fs %f\n", sampleRate);
            // If the 44100 block sets Gain0 to 3 and the next one has no Gain0, that one gets 3
            // too.
            scanBlock(text, working);
            store(sampleRate, working);
        }
    }
}

void GraphicEqPresets::store(float sampleRate, const GraphicEqPreset& preset) {
    if (preset.bandCount < 1 || preset.bandCount > static_cast<int>(kEqBands))
        return;
    // A later block for the same rate replaces the earlier one, and a rate without a place is
    // ignored.
    if (GraphicEqPreset* place = presets_.find(sampleRate))
        *place = preset;
}

}  // namespace qvapo
