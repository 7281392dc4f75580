#pragma once

#include <array>
#include <cstdint>

#include "DSP/LumoDSP/EqDynamics/VolumeLeveller.h"
#include "DSP/LumoDSP/Spatial/Surround3d/OutputStage.h"
#include "DSP/LumoDSP/Spatial/Surround3d/Surround3d.h"

namespace qvapo {

/// The three cores of 3-D surround in a row, and the eight channels that they work on, whatever the layouts:
/// the surround core, the volume leveller and the output stage. Processing thread; allocates nothing.
class Surround3dEngine {
public:
    static constexpr uint32_t kBlockFrames = 128;

    struct Controls {
        bool surroundOn;
        float level;
        bool levellingOn;
        float levellingStrength;
        float levellingVariant;
        bool centreEmphasisOn;
        float centreEmphasis;
    };

    explicit Surround3dEngine(uint32_t upperBands);

    Surround3dEngine(const Surround3dEngine&) = delete;
    Surround3dEngine& operator=(const Surround3dEngine&) = delete;

    /// Starts the cores afresh, unless they are configured for these two layouts already.
    void configure(const core_config& format, float referenceDb);

    void setControls(const Controls& controls);

    /// Takes a block from the inputs of `io` to its outputs.
    void process(const band_table& io);

private:
    bool configured_ = false;
    core_config format_;
    surround3d_state core_;
    volume_leveller_state leveller_;
    surround3d_output_stage stage_;
    ChannelStore<kBlockFrames> baseBand_{};
    std::array<ChannelStore<kBlockFrames>, kUpperBands> upperBands_{};
    band_table work_;
};

}  // namespace qvapo
