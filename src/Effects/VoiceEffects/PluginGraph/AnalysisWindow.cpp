#include "Effects/VoiceEffects/PluginGraph/AnalysisWindow.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace qvapo {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;
constexpr float kGaussianDecay = 13.89f;  // 120 dB down at the ends

float raisedCosine(float i, float n) {
    const float fromCentre = (i + 1) - n * 0.5f;
    return static_cast<float>(0.5 + 0.5 * std::cos(kTurn * fromCentre / (n + 2)));
}

float windowValue(WindowType type, float i, float n) {
    switch (type) {
        case WindowType::RaisedCosine: return raisedCosine(i, n);
        case WindowType::Gaussian: {
            const double x = (i - n * 0.5f) * (2 / n);
            return static_cast<float>(std::exp(-kGaussianDecay * x * x));
        }
        case WindowType::Rectangular: return 1;
        case WindowType::Hann:
            return n > 1 ? static_cast<float>(0.5 - 0.5 * std::cos(kTurn * i / (n - 1))) : 1;
        case WindowType::SquaredRaisedCosine: return raisedCosine(i, n) * raisedCosine(i, n);
        default: return 0;
    }
}

}  // namespace

CAnalysisWindow::CAnalysisWindow(size_t length, WindowType type) : values_(length), type_(type) {
    for (size_t i = 0; i < length; ++i)
        values_[i] = windowValue(type, i, length);
    if (type == WindowType::SquaredRaisedCosine) {
        const float norm = std::sqrt(std::accumulate(values_.begin(), values_.end(), 0.0f));
        for (float& value : values_)
            value /= norm;
    }
}

}  // namespace qvapo
