#pragma once

#include <cstdint>

namespace qvapo {

/// Where a part of the reverb seems to come from.
struct ReverbPan {
    float degrees = 0;  ///< from straight ahead towards the right
    float spread = 1;   ///< 0 is that direction alone, 1 all around

    bool operator==(const ReverbPan&) const = default;
};

/// A room as a listener would describe it. Gains are linear.
struct ReverbRoom {
    float size = 1;       ///< 0 to 1
    float diffusion = 1;  ///< 0 to 1
    float roomGain = 0.31622776f;
    float roomHighGain = 0.89125091f;  ///< at the high reference; at most 1, like the next
    float roomLowGain = 1;
    float decaySeconds = 1.49f;
    float highDecaySeconds = 1.2367f;
    float lowDecaySeconds = 1.49f;
    float reflectionsGain = 0.050003454f;
    float reflectionsDelaySeconds = 0.007f;
    ReverbPan reflectionsPan;
    float reverbGain = 1.2589254f;
    float reverbDelaySeconds = 0.011f;  ///< after the reflections
    ReverbPan reverbPan;
    float echoSeconds = 0.25f;
    float echoDepth = 0;  ///< 0 to 1
    float modulationSeconds = 0.25f;
    float modulationDepth = 0;  ///< 0 to 1
    float highReferenceHz = 5000;
    float lowReferenceHz = 250;

    bool operator==(const ReverbRoom&) const = default;
};

/// One bit for each number of a room, in their order.
enum ReverbDirtyBit : uint32_t {
    kDirtySize = 1u << 0,
    kDirtyDiffusion = 1u << 1,
    kDirtyRoomGain = 1u << 2,
    kDirtyRoomHighGain = 1u << 3,
    kDirtyRoomLowGain = 1u << 4,
    kDirtyDecay = 1u << 5,
    kDirtyHighDecay = 1u << 6,
    kDirtyLowDecay = 1u << 7,
    kDirtyReflectionsGain = 1u << 8,
    kDirtyReflectionsDelay = 1u << 9,
    kDirtyReflectionsPan = 3u << 10,
    kDirtyReverbGain = 1u << 12,
    kDirtyReverbDelay = 1u << 13,
    kDirtyReverbPan = 3u << 14,
    kDirtyEchoTime = 1u << 16,
    kDirtyEchoDepth = 1u << 17,
    kDirtyModulationTime = 1u << 18,
    kDirtyModulationDepth = 1u << 19,
    kDirtyHighReference = 1u << 20,
    kDirtyLowReference = 1u << 21,
    kDirtyAll = (1u << 22) - 1,
};

/// A room, and which of its numbers the engine has yet to take.
struct _HRVBPARAMS {
    ReverbRoom room;
    uint32_t dirty = kDirtyAll;
};

class CHRvbControl : public _HRVBPARAMS {
public:
    void SetDefaults() { *this = {}; }
};

}  // namespace qvapo
