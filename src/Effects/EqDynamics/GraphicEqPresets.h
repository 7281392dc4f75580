#pragma once

#include <array>
#include <string_view>

#include "DSP/LumoDSP/EqDynamics/Eq.h"
#include "Module/TuningFile.h"

namespace qvapo {

/// A whole setting of the graphic equaliser. The default is flat and switched off.
struct GraphicEqPreset {
    bool enable = false;
    int bandCount = kEqBands;
    float preampDb = 0.0f;
    eq_band_values gainsDb{};
    eq_band_values centresHz = kEqOctaveCentresHz;
    eq_band_values widthsHz = kEqOctaveWidthsHz;
};

/// A preset for each usual rate up to 48 kHz. Never on the processing thread.
class GraphicEqPresets {
public:
    GraphicEqPresets() = default;

    /// From the text of a tuning file, which docs/settings.md describes. A rate without a block gets the
    /// default preset.
    explicit GraphicEqPresets(std::string_view tuningText);

    /// Null for a rate that cannot have one.
    const GraphicEqPreset* find(uint32_t sampleRate) const { return presets_.find(sampleRate); }

private:
    void store(float sampleRate, const GraphicEqPreset& preset);

    PerRate<GraphicEqPreset> presets_;
};

}  // namespace qvapo
