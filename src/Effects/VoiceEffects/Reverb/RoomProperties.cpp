/*
 * Turns the reverb's properties, given as levels, ratios and vectors, into the limited ranges and
 * linear gains of a ReverbRoom. A pan is converted as it is accepted and stored in its final form;
 * the other values are converted when room() reads them. It limits them first, then applies what
 * depends on the flags and the environment.
 */
#include "Effects/VoiceEffects/Reverb/RoomProperties.h"

#include <algorithm>
#include <span>

namespace qvapo {
namespace {

constexpr int32_t kWidestMillibels = 10000;

// Two of the numbered environments are tuned apart from their properties.
constexpr uint32_t kGrainierEnvironment = 23;
constexpr uint32_t kEcholessEnvironment = 24;

/// The flag that lets the air's absorption shorten the decay of the treble.
constexpr uint32_t kLimitHighDecay = 0x20;

/// 60 dB in millibels, over the speed of sound in metres a second.
constexpr float kDecayTimesAbsorption = -17.524387f;

constexpr float kFullSizeVolume = 16;

float cubed(float x) { return x * x * x; }

float within(const Setting<float>& setting, float lowest, float highest) {
    return std::clamp(setting.live(), lowest, highest);
}

}  // namespace

// Computes 10 to the power of millibels / 2000 by way of base 2: -1000 gives about 0.316 and 2000
// gives 10. From -10000 down the result is exactly 0, and above 10000 it stays at 100000.
float millibelsToGain(int32_t millibels) {
    if (millibels <= -kWidestMillibels)
        return 0;
    return std::exp2(3.321928f * std::min(millibels, kWidestMillibels) * 0.0005f);
}

// Only `x` and `z` set the direction; height just adds to the spread. (0.3, 0, 0.4) has a length
// of 0.5 in the plane, so it gives about 36.9 degrees and a spread of 0.5. A vector straight up
// gives the default, all around.
ReverbPan panOfVector(float x, float y, float z) {
    constexpr float kSlack = 0.0025f;  // in a squared length
    if (const float length = x * x + y * y + z * z; length > 1 + kSlack) {
        x /= std::sqrt(length);
        z /= std::sqrt(length);
    }
    const float inPlane = x * x + z * z;
    if (inPlane < kSlack)
        return {};
    return {.degrees = std::atan2(x, z) * 57.29578f,
            .spread = inPlane > 1 - kSlack ? 0 : 1 - std::sqrt(inPlane)};
}

// A refused value leaves the pending pan as it was.
bool PanSetting::accept(const PROPERTYKEY& changedKey, const PROPVARIANT& value) {
    if (!sameKey(changedKey, key_) || value.vt != (VT_VECTOR | VT_R4) || value.caflt.cElems != 3 ||
        !value.caflt.pElems)
        return false;
    const std::span<const float> v(value.caflt.pElems, 3);
    if (!std::ranges::all_of(v, [](float element) { return std::isfinite(element); }))
        return false;
    pending_.store(panOfVector(v[0], v[1], v[2]), std::memory_order_relaxed);
    return true;
}

// A size of 2 becomes 8 / 16 = 0.5. `engineRate` must be high enough for `highestReferenceHz` to
// reach 20, as std::clamp needs its bounds in order.
ReverbRoom RoomProperties::room(uint32_t engineRate) const {
    const float decay = within(decay_, 0.1f, 20);
    const float highestReferenceHz = 0.45f * engineRate;
    ReverbRoom room{
        .size = std::clamp(cubed(size_.live()) / kFullSizeVolume, 0.0f, 1.0f),
        .diffusion = within(diffusion_, 0, 1),
        .roomGain = millibelsToGain(roomLevel_.live()),
        .roomHighGain = millibelsToGain(std::min(roomHighLevel_.live(), 0)),
        .roomLowGain = millibelsToGain(std::min(roomLowLevel_.live(), 0)),
        .decaySeconds = decay,
        .highDecaySeconds = decay * within(highDecayRatio_, 0.1f, 2),
        .lowDecaySeconds = decay * within(lowDecayRatio_, 0.1f, 2),
        .reflectionsGain = millibelsToGain(reflectionsLevel_.live()),
        .reflectionsDelaySeconds = within(reflectionsDelay_, 0, 0.3f),
        .reflectionsPan = reflectionsPan_.live(),
        .reverbGain = millibelsToGain(reverbLevel_.live()),
        .reverbDelaySeconds = within(reverbDelay_, 0, 0.1f),
        .reverbPan = reverbPan_.live(),
        .echoSeconds = within(echoTime_, 0.003f, 0.25f),
        .echoDepth = within(echoDepth_, 0, 1),
        .modulationSeconds = within(modulationTime_, 0, 4),
        .modulationDepth = within(modulationDepth_, 0, 1),
        .highReferenceHz = within(highReference_, 20, highestReferenceHz),
        .lowReferenceHz = within(lowReference_, 20, highestReferenceHz),
    };

    // An absorption of -5 caps the treble's decay at about 3.5 s. The test for a negative value
    // also keeps zero out of the division.
    if ((flags_.live() & kLimitHighDecay) != 0 && absorption_.live() < 0)
        room.highDecaySeconds = std::min(room.highDecaySeconds, kDecayTimesAbsorption / absorption_.live());
    if (environment_.live() == kGrainierEnvironment) {
        room.diffusion = cubed(room.diffusion);
        room.decaySeconds *= 0.75f;
    }
    if (environment_.live() == kEcholessEnvironment)
        room.echoDepth = 0;
    return room;
}

}  // namespace qvapo
