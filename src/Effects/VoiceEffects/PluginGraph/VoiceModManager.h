#pragma once

#include <cstdint>
#include <memory>

#include "Effects/VoiceEffects/PluginGraph/FDAnalysisPlugin.h"
#include "Effects/VoiceEffects/PluginGraph/FDSynthesisPlugin.h"
#include "Effects/VoiceEffects/PluginGraph/FDVoicePitchShiftPlugin.h"

namespace qvapo {

/// The graph of one voice, as a block processor. It closes the ring manager, analysis, morph, synthesis,
/// manager, and primes it with silence until each hop that goes in brings one out: three hops at 48 kHz.
///
/// One thread at a time. Process() and the parameter operations do not allocate.
class CVoiceModManager final : public CAudioPlugin {
public:
    /// The manager's own numbering of the parameters.
    enum Number : int32_t {
        kPitchFactor,
        kEnvelopeFactor,
        kFormant1,
        kFormant2,
        kFormant3,
        kVariability,
        kQuiver,
        kContour,
        kPreset,  ///< setting it selects that preset
    };

    explicit CVoiceModManager(std::string_view name);

    /// Builds the graph afresh, with the parameters of the selected preset. Returns the frames of a hop; 0,
    /// and no graph, if the format has no room for one. Without `copySamples`, Process() ignores its buffers.
    uint32_t Init(int32_t sampleRate, uint16_t channels, bool copySamples);
    void ReleaseGraph();

    /// What Init() would return. A graph that is running is not disturbed.
    uint32_t GetHopSize(int32_t sampleRate);

    /// One hop of interleaved samples; the buffers may be the same. Does nothing without a graph.
    void Process(const float* in, float* out);

    /// An unknown number reads as 0 and takes no value.
    float GetParam(int32_t number) const;
    void SetParam(int32_t number, float value);

    bool IsBlocked() override { return false; }

private:
    using CAudioPlugin::Process;

    std::unique_ptr<CFDAnalysisPlugin> makeAnalysis() const;
    void connectRing();
    void primeWithSilence();

    CFDVoicePitchShiftPlugin morph_;
    std::unique_ptr<CFDAnalysisPlugin> analysis_;
    std::unique_ptr<CFDSynthesisPlugin> synthesis_;
    uint32_t hop_ = 0;
    bool copySamples_ = false;
    int32_t preset_ = 0;
};

/// A manager as its users see it: sizes are in bytes, and parameters are numbered as VoiceParam. While it
/// holds no manager, every operation does nothing and answers 0.
class CVoiceModHandle {
public:
    /// The only sample format that there is.
    static constexpr int32_t kFloatSamples = 1;

    void Create() { manager_ = std::make_unique<CVoiceModManager>("Manager"); }
    void Destroy() { manager_.reset(); }

    /// Both return the bytes of a hop.
    uint32_t Init(int32_t sampleRate, uint16_t channels, int32_t sampleFormat);
    uint32_t GetBlockBytes(int32_t sampleRate, uint16_t channels, int32_t sampleFormat);

    void ReleaseGraph();
    void Process(const float* in, float* out);

    /// Silences the audio in the graph; see CAudioPlugin::ClearAudio().
    void ClearAudio() {
        if (manager_)
            manager_->ClearAudio();
    }

    float GetParam(uint32_t param) const;
    void SetParam(uint32_t param, float value);

private:
    std::unique_ptr<CVoiceModManager> manager_;
};

}  // namespace qvapo
