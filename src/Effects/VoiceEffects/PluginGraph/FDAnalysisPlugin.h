#pragma once

#include <cstdint>

#include "DSP/Primitives/SampleRingBuffer.h"
#include "Effects/VoiceEffects/PluginGraph/AudioPlugin.h"

namespace qvapo {

/// Turns interleaved samples into short-time spectra. Each frame is windowed, padded with zeros and turned
/// so that its middle comes first, which leaves the spectrum free of the window's linear phase. The first
/// frame is centred on the first sample. For the thread that drives the graph.
class CFDAnalysisPlugin final : public CAudioPlugin {
public:
    /// A frame size that follows the sample rate: Full is 4096 from 44.1 kHz on, and half as much for each
    /// octave below, down to 512.
    enum class SizeClass : uint32_t { None, Eighth, Quarter, Half, Full };

    /// The hop as a part of the frame; Fixed leaves it as it is.
    enum class HopMode : uint32_t { Fixed, HalfFrame, QuarterFrame };

    CFDAnalysisPlugin(SharedServices services, std::string_view name);

    // Three ways to set the frame, of which the last one used holds, and two to set the hop. The size of
    // the transform is rounded up to a power of two.
    void SetFrameDuration(float ms);
    void SetFrameSizeClass(SizeClass sizeClass);
    void SetFftSize(uint32_t size);
    void SetHopMode(HopMode mode);
    void SetHopDuration(float ms);

    /// The least ratio of the transform's size to the frame's; at least 1.
    void SetZeroPadFactor(float factor);

    /// Takes effect with the next frame size, or with RefreshWindow().
    void setWindowType(WindowType type) { windowType_ = type; }
    void RefreshWindow();

    /// Bins outside the band are zeroed.
    void SetBandLimits(float lowHz, float highHz);
    void GetBandLimits(float& lowHz, float& highHz) const;

    /// Frames are taken a hop divided by this ratio apart, which stretches time by it.
    void SetTimeRatio(float ratio);

    /// Analyses the sum of the channels.
    void SetMonoMix(bool mono);

    /// Makes one spectrum from the start of each block, without queueing samples.
    void SetDirectMode(bool direct) { direct_ = direct; }

    /// Has the plug-in tell its position after every run, or steer its hops towards another's; null for none.
    void setBroadcast(bool broadcast) { broadcast_ = broadcast; }
    void SetSyncSource(const CAudioMessageSink* sender);

    /// Has the next spectrum start one hop earlier.
    void requestRewind() { rewind_ = true; }

    /// Whether that many more samples complete a frame.
    bool IsPrimed(uint32_t frames) const;

    /// 0 until the sample rate is known.
    uint32_t hopSize() const { return hop_; }

    void OnMessage(const CAudioMessage& message, const CAudioMessageSink* sender) override;

private:
    /// Samples since the last reset: those analysed, and those that the spectra stand for.
    struct Positions {
        int64_t analysis = 0;
        int64_t output = 0;
    };

    static constexpr uint64_t kNoTimeStamp = ~uint64_t{0};

    PluginStatus Process() override;
    void OnReset() override;
    void OnClearAudio() override { fifo_.Silence(); }
    void OnInputFormatChanged() override;
    void OnOutputFormatChanged() override;

    void UpdateGeometry();
    void chooseFrame(float rate);
    void UpdateBandBins();

    PluginStatus processStream(const float* block, const CDataFrame& spectra);
    void processDirect(const float* block, const CDataFrame& spectra);
    void FeedInput(uint32_t frames, uint16_t channels, const float* block);
    void readFrame(uint16_t channel, float* spectrum);
    void transform(float* spectrum) const;
    void advance();
    void broadcastTiming() const;

    uint16_t outputChannels() const { return monoMix_ ? 1 : inputChannels_; }

    // Settings
    float frameMs_ = 0;
    SizeClass sizeClass_ = SizeClass::Full;
    uint32_t requestedFftSize_ = 0;
    float zeroPadFactor_ = 1;
    HopMode hopMode_ = HopMode::HalfFrame;
    float hopMs_ = 0;
    WindowType windowType_ = WindowType::RaisedCosine;
    float lowHz_ = 0;
    float highHz_ = 1e10f;
    float timeRatio_ = 1;
    bool monoMix_ = false;
    bool direct_ = false;
    bool broadcast_ = false;
    const CAudioMessageSink* syncSource_ = nullptr;

    // What follows from them and the input
    float sampleRate_ = 0;
    uint16_t inputChannels_ = 0;
    uint32_t fftSize_ = 0;
    uint16_t fftOrder_ = 0;
    uint32_t frameLength_ = 0;
    uint32_t hop_ = 0;
    uint32_t lowBin_ = 0;   ///< the first that is kept
    uint32_t highBin_ = 0;  ///< the first above the band
    const float* window_ = nullptr;
    Twiddles twiddles_;

    // The stream
    CSampleRingBuffer fifo_;
    uint32_t taken_ = 0;  ///< frames of the pending block that are in the queue already
    int32_t currentHop_ = 0;
    double hopRemainder_ = 0;
    Positions position_;
    Positions syncTarget_;
    uint64_t previousTimeStamp_ = kNoTimeStamp;
    bool starting_ = true;
    bool rewind_ = false;
};

}  // namespace qvapo
