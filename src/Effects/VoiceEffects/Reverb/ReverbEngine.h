#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Effects/VoiceEffects/Reverb/ReverbInputStage.h"
#include "Effects/VoiceEffects/Reverb/ReverbParamTranslator.h"
#include "Effects/VoiceEffects/Reverb/ReverbStages.h"

namespace qvapo {

/// Whether the network can take a block of this length: its filters work in groups of four samples.
constexpr bool isReverbBlock(uint32_t n) { return n > 0 && n <= kReverbBlockFrames && n % 4 == 0; }

/// The reverb's network, from one channel to four:
///
///     input stage - pre-delay - reflection combs ------------------------------------------+- outputs
///                       `- modulated delay - echo - diffuser - late line -+- late combs ---+
///                                                                         `- tank ---------'
///
/// New settings take hold without a click: the components cross-fade one after another, which costs little
/// more than a block at rest. Only Init() allocates; the rest runs on the processing thread.
class CFloatReverbDspEngine {
public:
    /// Keeps the memory and its contents if the configuration is the one in use.
    bool Init(const ReverbConfig& config);
    void Free();

    /// Silences every line and filter. Settings and a running cross-fade stay.
    void Clear();

    /// With `reset` the settings hold at once. Otherwise they wait for a running cross-fade to end, and
    /// later ones take their place.
    void SetParams(const ReverbSettings& settings, bool reset);

    /// Adds a block to the outputs. False if it is not initialised or cannot take the length.
    bool Process(const float* in, bool hasInput, const ReverbOutputs& outputs, uint32_t n);

    /// The settings as the components have them so far.
    const ReverbSettings& settings() const { return current_; }

private:
    static constexpr int kNoComponent = -1;

    ReverbLayout layOut(ReverbLayout layout);
    void LayoutInputLines(ReverbLayout& layout);
    void ReleaseDiffuser() { diffuser_.Release(); }

    void startCrossfade();
    void advanceCrossfade(uint32_t n);

    void ProcessBlock(const float* in, bool hasInput, const ReverbOutputs& outputs, uint32_t n);
    void ProcessReflections(const ReverbOutputs& outputs, uint32_t n, float* sum);
    void ProcessLateInput(uint32_t n, const float* sum);
    void ProcessTank(const ReverbOutputs& outputs, uint32_t n);
    void ProcessZones(const ReverbOutputs& outputs, uint32_t n);
    static void DeriveChannels(const ReverbOutputs& outputs, uint32_t n);

    ReverbConfig config_;
    AlignedSamples memory_;

    ReverbInputStage input_;
    ReverbDelayLine preDelay_;
    std::array<ReflectionComb, kReflectionCombs> reflections_;
    CFloatPitch modulation_;
    CFloatEcho echo_;
    CFloatDiffuser diffuser_;
    ReverbDelayLine late_;
    CFloatShortReverb tank_;
    CFloatZoneDelay zones_;
    float* feed_ = nullptr;  ///< from the late combs to the tank, a block later

    ReverbSettings current_;
    ReverbSettings target_;
    std::optional<ReverbSettings> pending_;
    int fading_ = kNoComponent;
    int componentCount_ = 0;
    Crossfade fade_;
};

/// The network with its translator: a room in, reverb out. The threads are those of the network.
class CFloatReverbEngine {
public:
    CFloatReverbEngine() = default;
    CFloatReverbEngine(const CFloatReverbEngine&) = delete;
    CFloatReverbEngine& operator=(const CFloatReverbEngine&) = delete;

    bool Init(uint32_t sampleRate, uint32_t channels);
    void Free();
    void Clear() { network_.Clear(); }

    /// Takes the dirty numbers of `control`. Only between Init() and Free().
    void SetParams(CHRvbControl& control, bool reset);

    /// As the network's; also false once the decay time has passed without input.
    bool Process(const float* in, bool hasInput, const ReverbOutputs& outputs, uint32_t n);

private:
    ReverbConfig config_;
    ReverbSettings settings_;
    CReverbParamTranslator translator_;
    CFloatReverbDspEngine network_;
    uint64_t tailFrames_ = 0;
    uint64_t silentFrames_ = 0;
};

}  // namespace qvapo
