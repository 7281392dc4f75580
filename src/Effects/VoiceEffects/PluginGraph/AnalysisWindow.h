#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvapo {

/// Any other number gives a window of zeros.
enum class WindowType : int32_t {
    None = 0,
    RaisedCosine = 2,  ///< a little wider than the frame, so that no sample is lost
    Gaussian = 3,
    Rectangular = 4,
    Hann = 5,
    SquaredRaisedCosine = 6,  ///< divided by the root of its sum
};

/// One window of one length. Constant once built.
class CAnalysisWindow {
public:
    CAnalysisWindow(size_t length, WindowType type);

    std::span<const float> values() const { return values_; }
    WindowType type() const { return type_; }

private:
    std::vector<float> values_;
    WindowType type_;
};

}  // namespace qvapo
