/*
 * Estimates where a block of sound comes from by adding one vector per speaker, as long as its RMS
 * level and pointing towards it.
 */
#include "DSP/LumoDSP/Spatial/SoundDirection.h"

#include <numbers>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

struct SpeakerAngles {
    SpeakerSlot slot;
    float toX, toY, toZ;  ///< in degrees
};

// The cosines of the angles give the axes: x points right and z backwards, while y stays
// practically zero. Front left and front right at equal level r add up to about (0, 0, -1.41 r),
// straight ahead.
constexpr SpeakerAngles kSpeakers[] = {
    {kFrontLeft, 135, 90, 225}, {kFrontRight, 45, 90, 135}, {kFrontCentre, 90, 90, 180},
    {kBackLeft, 225, 90, 315},  {kBackRight, 315, 90, 45},  {kBackCentre, 90, 90, 0},
    {kSideLeft, 180, 90, 270},  {kSideRight, 0, 90, 90},
};

float cosDegrees(float degrees) { return std::cos(degrees * (1.0f / 180) * std::numbers::pi_v<float>); }

}  // namespace

void CVector3::Normalize() {
    if (const float length = Length(); length > 0)
        *this = {x_ / length, y_ / length, z_ / length};
}

void CVector3::SetFromAngles(float length, float toXDegrees, float toYDegrees, float toZDegrees) {
    *this = {length * cosDegrees(toXDegrees), length * cosDegrees(toYDegrees),
             length * cosDegrees(toZDegrees)};
}

CVector3 soundDirection(const SpeakerSet& channels, uint32_t frames) {
    CVector3 sum;
    for (const auto& [slot, toX, toY, toZ] : kSpeakers) {
        if (!channels[slot])
            continue;
        // `frames` must not be zero, since the mean divides by it.
        const float rms = std::sqrt(dsp_sum_of_squares(channels[slot], frames) / static_cast<float>(frames));
        CVector3 speaker;
        speaker.SetFromAngles(rms, toX, toY, toZ);
        sum = sum.Add(speaker);
    }
    return sum;
}

}  // namespace qvapo
