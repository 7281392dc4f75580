#pragma once

#include <array>
#include <cstdint>

#include "Effects/VoiceEffects/Reverb/ReverbKernels.h"

// What the network runs on: the translator's output. All delays are in samples.

namespace qvapo {

inline constexpr size_t kReflectionCombs = 4;
inline constexpr size_t kTankLines = kReverbLanes;
inline constexpr size_t kLateCombs = 2;

/// The late delay line is 0.1 s and then this many quarter seconds long.
inline constexpr size_t kLateZones = 4;
inline constexpr size_t kZoneFilters = kLateZones - 1;

/// What depends on the sample rate alone.
struct ReverbConfig {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t preDelay = 0;   ///< the length of the pre-delay line
    uint32_t firstZone = 0;  ///< how far back in the late line the zones begin
    uint32_t second = 0;
    uint32_t modulation = 0;  ///< the length of the modulated delay
    std::array<uint32_t, kTankLines> tankDelays{};

    static ReverbConfig forRate(uint32_t sampleRate, uint32_t channels);

    bool operator==(const ReverbConfig&) const = default;
};

struct InputFilterSettings {
    float gain = 0;       ///< at the reference frequency
    float frequency = 0;  ///< as a fraction of the sample rate

    bool operator==(const InputFilterSettings&) const = default;
};

struct ReflectionSettings {
    std::array<uint32_t, 2> taps{};  ///< in the pre-delay line
    uint32_t delay = 0;
    float feedback = 0;
    float outputGain = 0;

    bool operator==(const ReflectionSettings&) const = default;
};

struct TankLineSettings {
    std::array<uint32_t, 2> taps{};  ///< in the late line
    std::array<float, 2> tapGains{};
    ReverbFilterCoeffs filter;
    float outputGain = 0;

    bool operator==(const TankLineSettings&) const = default;
};

struct ZoneFilterSettings {
    uint32_t tap = 0;  ///< the last one of its zone
    ReverbFilterCoeffs filter;

    bool operator==(const ZoneFilterSettings&) const = default;
};

struct LateCombSettings {
    std::array<uint32_t, kLateZones> taps{};
    float tapGain = 0;   ///< from the sum of the taps into the comb
    float feedGain = 0;  ///< and into the tank
    ReverbFilterCoeffs filter;
    uint32_t delay = 0;
    float outputGain = 0;

    bool operator==(const LateCombSettings&) const = default;
};

struct ModulationSettings {
    float period = 0;
    float depth = 0;

    bool operator==(const ModulationSettings&) const = default;
};

struct EchoSettings {
    uint32_t delay = 0;
    float feedback = 0;
    float outputGain = 0;

    bool operator==(const EchoSettings&) const = default;
};

struct ReverbSettings {
    float inputGain = 0;
    InputFilterSettings lowPass;
    InputFilterSettings highPass;
    std::array<ReflectionSettings, kReflectionCombs> reflections{};
    std::array<TankLineSettings, kTankLines> tank{};
    std::array<ZoneFilterSettings, kZoneFilters> zones{};
    std::array<LateCombSettings, kLateCombs> lateCombs{};
    ModulationSettings modulation;
    EchoSettings echo;

    bool operator==(const ReverbSettings&) const = default;
};

}  // namespace qvapo
