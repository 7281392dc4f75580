#pragma once

#include <optional>

#include "DSP/LumoDSP/Spatial/Tavon1Upmix.h"
#include "DSP/LumoDSP/Spatial/Tavon3Upmix.h"
#include "DSP/LumoDSP/Spatial/TavonSurround.h"
#include "DSP/Primitives/AudioBuffer.h"

namespace qvapo {

/// What has changed since the active upmixer last looked.
enum EngineChange : uint32_t {
    kEnginePassThroughChanged = 0x1,
    kEngineLayoutChanged = 0x2,
    kEngineRateChanged = 0x4,
    kEngineRestarted = 0x8,
    kEngineModeChanged = 0x10,
    kEngineFixedFormatChanged = 0x20,

    kEngineRoutingChanged = 0xF,  ///< any of the first four
    kEngineAllChanged = 0x3F
};

/// Hosts the stereo upmixers, a primary one and the duplicating one, and decides which of them plays.
///
/// The upmixers live inside the engine, which makes it large (about 750 KB): keep it off the stack. In
/// return, once reserve() has run, the processing thread may make every call, one at a time.
class CSurroundEngine {
public:
    /// Allocates the upmixers' work memory for blocks that last up to `blockDuration` x 100 ns at 192 kHz,
    /// unless it is there already.
    bool reserve(uint32_t blockDuration);

    /// Creates the upmixers if there are none, and gives them their output. On failure there are none.
    bool CreateUpmixer(const StreamFormat& output, CSurroundVirtualizer& virtualizer, uint32_t blockDuration,
                       uint32_t sampleRate, bool useBandSplit);
    void Destroy();

    /// On: a stereo output is a pair of headphones.
    void setPassThrough(bool on) { change(passThrough_, on, kEnginePassThroughChanged); }
    void setVirtualizerMode(uint32_t mode) { change(virtualizerMode_, mode, kEngineModeChanged); }
    void setFixedFormat(bool fixed, uint32_t sampleRate);

    /// Commits the upmixers' controls, chooses the active upmixer and lets it take them over.
    void ApplyControls();

    ControlEntry SelectControlEntry() const;

    /// Null without upmixers; the active one also when both are switched off.
    CTavonRealUpmix* primary() { return primary_; }
    CTavonSurround* surround() { return surround_ ? &*surround_ : nullptr; }
    CTavonUpmix* active() { return active_; }

    bool hasChanged(uint32_t changes) const { return (changeFlags_ & changes) != 0; }
    bool passThrough() const { return passThrough_; }
    uint32_t virtualizerMode() const { return virtualizerMode_; }
    uint32_t outputMask() const { return outputMask_; }
    uint32_t sampleRate() const { return sampleRate_; }
    const _AUDIOBUFFER& work() const { return work_; }

private:
    template <class T>
    void change(T& setting, T value, EngineChange flag) {
        if (setting != value)
            changeFlags_ |= flag;
        setting = value;
    }

    CTavonUpmix* chooseUpmixer();

    CAudioBuffer<float> work_;
    std::optional<CTavon1Upmix> matrix_;
    std::optional<CTavon3UpmixNew> bandSplit_;
    std::optional<CTavonSurround> surround_;
    CTavonRealUpmix* primary_ = nullptr;
    CTavonUpmix* active_ = nullptr;

    bool passThrough_ = false;
    uint32_t virtualizerMode_ = 0;
    uint32_t outputMask_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t changeFlags_ = 0;
    bool fixedFormatFlag_ = true;
    uint32_t fixedFormatRate_ = 48000;
};

}  // namespace qvapo
