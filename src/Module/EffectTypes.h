#pragma once

#include "Platform/Com/Guid.h"

// The audio-effect types under which Windows lists what a chain does.

namespace qvapo {

inline constexpr GUID kEffectEchoCancellation = makeGuid("{6F64ADBE-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectNoiseSuppression = makeGuid("{6F64ADBF-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectBeamForming = makeGuid("{6F64ADC1-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectConstantToneRemoval = makeGuid("{6F64ADC2-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectEqualizer = makeGuid("{6F64ADC3-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectLoudnessEqualizer = makeGuid("{6F64ADC4-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectBassBoost = makeGuid("{6F64ADC5-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectVirtualSurround = makeGuid("{6F64ADC6-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectVirtualHeadphones = makeGuid("{6F64ADC7-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectSpeakerFill = makeGuid("{6F64ADC8-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectRoomCorrection = makeGuid("{6F64ADC9-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectBassManagement = makeGuid("{6F64ADCA-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectEnvironmental = makeGuid("{6F64ADCB-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectSpeakerProtection = makeGuid("{6F64ADCC-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectSpeakerCompensation = makeGuid("{6F64ADCD-8211-11E2-8C70-2C27D7F001FA}");
inline constexpr GUID kEffectDynamicRangeCompression = makeGuid("{6F64ADCE-8211-11E2-8C70-2C27D7F001FA}");

}  // namespace qvapo
