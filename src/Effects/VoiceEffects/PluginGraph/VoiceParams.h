#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "DSP/LumoDSP/VoiceEffects/FormantWarp.h"

// The parameters of the graph's voice morph.

namespace qvapo {

enum VoiceParam : uint32_t {
    kFormantFreq1,
    kFormantFreq2,
    kFormantFreq3,
    kPitchModFactor,
    kEnvModFactor,
    kPitchVariability,
    kQuiverDepth,
    kContourDepth,
    kVoiceParamCount
};

// The morph has no ranges, only values without meaning: those that would empty a segment of the formant warp
// or bring a frequency to 0.
inline bool isUsableFormant(float hz) { return hz > 0 && hz < kFormantAnchorHz; }
inline bool isUsableFactor(float factor) { return factor > 0 && std::isfinite(factor); }
inline bool isUsableVariability(float variability) { return std::isfinite(variability); }
inline bool isUsableDepth(float depth) { return std::abs(depth) < 1; }

struct VoiceParamInfo {
    const char* name;
    float neutral;
    bool (*isUsable)(float);
};

inline constexpr std::array<VoiceParamInfo, kVoiceParamCount> kVoiceParamInfo{{
    {"FormantFreq1", kNaturalFormantsHz[0], isUsableFormant},
    {"FormantFreq2", kNaturalFormantsHz[1], isUsableFormant},
    {"FormantFreq3", kNaturalFormantsHz[2], isUsableFormant},
    {"PitchModFactor", 1, isUsableFactor},
    {"EnvModFactor", 1, isUsableFactor},
    {"PitchVariability", 1, isUsableVariability},
    {"QuiverDepth", 0, isUsableDepth},
    {"ContourDepth", 0, isUsableDepth},
}};

}  // namespace qvapo
