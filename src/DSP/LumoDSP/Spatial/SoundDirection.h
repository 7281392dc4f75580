#pragma once

#include <cmath>
#include <cstdint>

#include "DSP/Primitives/Speakers.h"

namespace qvapo {

/// A direction from the listener: x to the right, y up, z backwards.
class CVector3 {
public:
    CVector3() = default;
    CVector3(float x, float y, float z) : x_(x), y_(y), z_(z) {}

    float X() const { return x_; }
    float Y() const { return y_; }
    float Z() const { return z_; }
    float Length() const { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }

    CVector3 Add(const CVector3& other) const { return {x_ + other.x_, y_ + other.y_, z_ + other.z_}; }

    /// Leaves the zero vector as it is.
    void Normalize();

    /// From a length and the angles to the three axes.
    void SetFromAngles(float length, float toXDegrees, float toYDegrees, float toZDegrees);

private:
    float x_ = 0, y_ = 0, z_ = 0;
};

/// Where a block of at least one frame seems to come from: the sum of the speakers' directions, each as long
/// as its RMS level. The LFE, inner front and top speakers do not count.
CVector3 soundDirection(const SpeakerSet& channels, uint32_t frames);

}  // namespace qvapo
