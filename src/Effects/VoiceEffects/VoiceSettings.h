#pragma once

#include <array>
#include <utility>

#include "DSP/LumoDSP/VoiceEffects/FormantWarp.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Module/Setting.h"

// The eight settings that describe a voice. Both voice morphs take them from the same keys.

namespace qvapo {

/// The audio-effect type under which either morph is listed.
inline constexpr GUID kEffectVoiceMorph = makeGuid("{F5F4B660-D538-40DC-8C06-D8C2DA5CA7D8}");

struct VoiceParameter {
    Key<float> key;
    float neutral;  ///< the default, which leaves a voice as it is
};

/// In the order of their property ids, which is also the order in which the morphs number them.
inline constexpr std::array<VoiceParameter, 8> kVoiceParameters{{
    {kVoiceFormant1Key, kNaturalFormantsHz[0]},
    {kVoiceFormant2Key, kNaturalFormantsHz[1]},
    {kVoiceFormant3Key, kNaturalFormantsHz[2]},
    {kVoicePitchFactorKey, 1},
    {kVoiceEnvelopeFactorKey, 1},
    {kVoiceVariabilityKey, 1},
    {kVoiceQuiverDepthKey, 0},
    {kVoiceContourDepthKey, 0},
}};

using VoiceSettings = std::array<Setting<float>, kVoiceParameters.size()>;

/// What each setting accepts; null for any value.
using VoiceChecks = std::array<Setting<float>::Check, kVoiceParameters.size()>;

inline VoiceSettings makeVoiceSettings(const VoiceChecks& checks = {}) {
    return [&]<size_t... Index>(std::index_sequence<Index...>) {
        return VoiceSettings{
            Setting<float>(kVoiceParameters[Index].key, kVoiceParameters[Index].neutral, checks[Index])...};
    }
    (std::make_index_sequence<kVoiceParameters.size()>());
}

}  // namespace qvapo
