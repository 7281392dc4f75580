#pragma once

#include <array>
#include <span>

#include "Effects/VoiceEffects/Reverb/ReverbParams.h"
#include "Effects/VoiceEffects/Reverb/ReverbSettings.h"

namespace qvapo {

/// Shares a sound among speakers, with gains that add up to 1: between left and right if there are two
/// gains or two channels, else among front left, front right, back left and back right.
void ComputePanGains(ReverbPan pan, std::span<float> gains, uint32_t channels);

/// Turns a room into the network's delays, gains and filters. It checks nothing: the numbers must lie in
/// the ranges that RoomProperties keeps them in. Runs on the processing thread.
class CReverbParamTranslator {
public:
    /// The configuration is the engine's; nothing can be translated without one.
    void setConfig(const ReverbConfig* config) { config_ = config; }

    /// Works out again what depends on the dirty numbers, and marks them clean.
    void Update(ReverbSettings& settings, _HRVBPARAMS& params);

private:
    void UpdateSize(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateDiffusion(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateLowShelf(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateHighShelf(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateEchoTime(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateDecay(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateModulationTime(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateModulationDepth(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateReverbDelay(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateReflectionsDelay(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateReflectionsPan(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateReflectionsGain(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateReverbPan(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateReverbGain(ReverbSettings& settings, const ReverbRoom& room);
    void UpdateRoomGain(ReverbSettings& settings, const ReverbRoom& room);

    float rate() const { return config_->sampleRate; }
    uint32_t zoneLength() const { return config_->second / kLateZones; }

    const ReverbConfig* config_ = nullptr;
    std::array<float, kReflectionCombs> reflectionsPan_{};
    std::array<float, kTankLines> tankPan_{};
    std::array<float, kLateCombs> lateCombPan_{};
};

}  // namespace qvapo
