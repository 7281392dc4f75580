#pragma once

#include <array>
#include <cstddef>

namespace qvapo {

/// Band 0 is a low shelf, band 9 a high shelf, and those between are peaks.
inline constexpr size_t kEqualiserBands = 10;

using EqBandValues = std::array<float, kEqualiserBands>;

/// A band's transfer function b(z) / a(z).
struct EqBandBiquad {
    std::array<double, 3> b;
    std::array<double, 3> a;
};

/// The filter of a band at 192 kHz, the rate at which the solver predicts every stream's response.
EqBandBiquad EqDesignBandBiquad(size_t band, double gainDb, double frequencyHz, double bandwidthHz);

/// Finds the filters whose combined response meets a requested level at each band's frequency. Neighbouring
/// bands overlap, so filters set to the requested levels themselves would overshoot. Does not allocate.
class CEqLevelSolver {
public:
    void Clear() { *this = {}; }

    /// Every band's request returns to 0 dB.
    void Init(const EqBandValues& frequenciesHz);

    /// Both change the request and answer with the linear gain and the bandwidth of every filter.
    void SetBandLevel(size_t band, float gain, EqBandValues& gains, EqBandValues& bandwidthsHz);
    void SetAllBandLevels(const EqBandValues& levelsDb, EqBandValues& gains, EqBandValues& bandwidthsHz);

private:
    using Row = std::array<double, kEqualiserBands>;

    void Solve(EqBandValues& gains, EqBandValues& bandwidthsHz);
    double bandwidthFor(size_t band) const;

    Row requestedDb_{};
    Row frequencyHz_{};
    Row gainDb_{};
    Row bandwidthHz_{};
};

}  // namespace qvapo
