#pragma once

#include <cstdint>
#include <vector>

#include "DSP/Primitives/SampleRingBuffer.h"
#include "Effects/VoiceEffects/PluginGraph/AudioPlugin.h"

namespace qvapo {

/// Turns the spectra of CFDAnalysisPlugin back into interleaved samples: windows each frame again, adds the
/// overlaps and divides by the summed squares of the window. The output starts at the first frame's middle.
///
/// It takes a spectrum and gives a block independently, whenever it can. For the thread that drives the
/// graph.
class CFDSynthesisPlugin final : public CAudioPlugin {
public:
    CFDSynthesisPlugin(SharedServices services, std::string_view name);

    /// The frames of each output block; the input's hop unless set.
    void SetHopSize(uint32_t frames);
    void SetMinFifoCapacity(uint32_t frames);

    /// Delivers the sum of the channels.
    void SetMonoMix(bool mono);

    /// Whether one more spectrum completes an output block.
    bool HasOutput() const;

    bool IsBlocked() override;

private:
    PluginStatus Process() override;
    void OnReset() override;
    void OnClearAudio() override { fifo_.Silence(); }
    void OnInputFormatChanged() override;

    void restartFifo();
    void BuildNormalisation();

    void addSpectra(const CDataFrame& spectra);
    void overlapAdd(uint16_t channel);
    void finishHop();
    void deliverBlock();

    const PortFormat& geometry() const { return input().format(); }
    uint16_t outputChannels() const { return monoMix_ ? 1 : geometry().channels; }
    uint32_t neededCapacity() const;

    uint32_t blockFrames_ = 0;
    uint32_t minFifoCapacity_ = 0;
    bool monoMix_ = false;

    CSampleRingBuffer fifo_;
    std::vector<float> normalisation_;  ///< a factor for each sample of a hop
    std::vector<float> work_;
    const float* window_ = nullptr;
    Twiddles twiddles_;
    bool starting_ = true;
};

}  // namespace qvapo
