#pragma once

#include <array>

#include "DSP/LumoDSP/Spatial/LayoutMixes.h"
#include "DSP/Primitives/Float4.h"

namespace qvapo {

/// Folds surround sound into a stereo pair from which a matrix decoder can recover it: the surround channels
/// go 90 degrees ahead of the front ones on the left, and 90 degrees behind on the right. At 48 kHz that
/// holds within 1.5 degrees from 100 Hz to 15 kHz. Any other output layout gets a plain downmix.
/// For the processing thread.
class MatrixEncoder {
public:
    /// The output must start out silent.
    void process(const LayoutBlock& block);

private:
    /// One all-pass section of each network. Lanes: left front, left surround, right front, right surround.
    struct AllpassSections {
        Float4 a1, a2;
        Float4 x1{}, x2{}, y1{}, y2{};

        Float4 step(Float4 input);
    };

    void encode(const LayoutBlock& block, size_t first, size_t n);

    static constexpr AllpassSections sections(float frontA1, float frontA2, float rearA1, float rearA2) {
        return {Float4{frontA1, rearA1, frontA1, rearA1}, Float4{frontA2, rearA2, frontA2, rearA2}};
    }

    std::array<AllpassSections, 2> networks_{sections(-1.94632f, 0.94657f, 0.02569f, -0.260502f),
                                             sections(-0.83774f, 0.06388f, -1.8685f, 0.870686f)};
};

}  // namespace qvapo
