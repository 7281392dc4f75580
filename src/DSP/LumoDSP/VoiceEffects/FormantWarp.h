#pragma once

#include <array>
#include <cstddef>

namespace qvapo {

/// Where the first three formants of an average voice lie.
inline constexpr std::array<float, 3> kNaturalFormantsHz{400, 1400, 2000};

/// The frequency that a formant warp leaves in place, like 0 Hz.
inline constexpr float kFormantAnchorHz = 6000;

/// A piecewise linear map of the frequency axis that moves the three natural formants to chosen places.
/// It is read backwards: given a frequency of the output, it names the one of the input to put there.
///
/// A value without locks or allocations. Frequencies are in the unit given at construction.
class FormantWarp {
public:
    static constexpr size_t kFormants = kNaturalFormantsHz.size();

    /// The identity. `unitsPerHz` is 1 for hertz, or the frame size over the sample rate for bins.
    explicit FormantWarp(float unitsPerHz = 1.0f) {
        for (size_t k = 0; k < kFormants; ++k)
            sources_[k + 1] = unitsPerHz * kNaturalFormantsHz[k];
        sources_.back() = unitsPerHz * kFormantAnchorHz;
        targets_ = sources_;
    }

    /// Each target lies above 0 and below the anchor. They need not be in order: a segment that is empty
    /// or runs backwards is never used.
    void setTargets(const std::array<float, kFormants>& targets) {
        for (size_t k = 0; k < kFormants; ++k)
            targets_[k + 1] = targets[k];
        for (size_t k = 0; k < slopes_.size(); ++k)
            slopes_[k] = (sources_[k + 1] - sources_[k]) / (targets_[k + 1] - targets_[k]);
    }

    /// The last segment runs on beyond the anchor.
    float sourceOf(float target) const {
        size_t k = 0;
        while (k < kFormants && targets_[k + 1] <= target)
            ++k;
        return (target - targets_[k]) * slopes_[k] + sources_[k];
    }

private:
    using Knots = std::array<float, kFormants + 2>;  ///< 0, the formants, the anchor

    Knots sources_{};
    Knots targets_{};
    std::array<float, kFormants + 1> slopes_{1, 1, 1, 1};
};

}  // namespace qvapo
