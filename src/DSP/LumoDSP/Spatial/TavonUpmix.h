#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/Streaming.h"

// What the stereo upmixers have in common. CSurroundEngine owns them and makes one call at a time.

namespace qvapo {

class CSurroundEngine;
class CSurroundVirtualizer;

/// An upmixer's switch and front/rear balance, with a record of what has changed.
class CControlSinkStereoDuplication {
public:
    static constexpr uint32_t kLevelChanged = 0x1;
    static constexpr uint32_t kMixChanged = 0x2;

    /// Any level but 0 lets the upmixer run.
    void SetLevel(int32_t level);

    /// Percent, limited to -100 (rear only) ... 100 (front only).
    void SetMix(int32_t mix);

    /// Makes the changes since the last commit the committed ones.
    void Commit();

    bool isOn() const { return level_ != 0; }
    float balance() const { return static_cast<float>(mix_) / 100; }
    bool hasCommitted(uint32_t change) const { return (committedChanges_ & change) != 0; }

private:
    uint32_t pendingChanges_ = 0;
    uint32_t committedChanges_ = kLevelChanged | kMixChanged;
    int32_t level_ = 0;
    int32_t mix_ = 0;
};

/// The kinds of output, each of which has controls of its own.
enum ControlEntry : uint32_t { kHeadphoneEntry, kStereoSpeakerEntry, kMultiSpeakerEntry, kControlEntries };

/// A switch and a balance for each kind of output.
class CControlSinkStereoUpmix {
public:
    void SetChannelLevel(uint32_t entry, int32_t level) { entries_[entry].SetLevel(level); }
    void SetChannelMix(uint32_t entry, int32_t mix) { entries_[entry].SetMix(mix); }
    void Commit();

    const CControlSinkStereoDuplication& controls(uint32_t entry) const { return entries_[entry]; }

private:
    std::array<CControlSinkStereoDuplication, kControlEntries> entries_;
};

/// The gains that a balance gives to the front and the rear: it only ever turns one of them down.
struct FrontRearGains {
    explicit FrontRearGains(float balance);

    float front;
    float rear;
};

/// A gain on its way to a new value within one block.
struct GainGlide {
    float current = 0;
    float target = 0;

    float stepOver(uint32_t frames) const { return (target - current) / static_cast<float>(frames); }
    void arrive() { current = target; }

    /// out = in x gain. A steady gain of 0 gives silence whatever the input.
    void scale(float* out, const float* in, uint32_t frames) const;

    /// out = (a + b) x gain
    void sum(float* out, const float* a, const float* b, uint32_t frames) const;
};

/// Turns a stereo block into more channels.
class CTavonUpmix {
public:
    CTavonUpmix(const CTavonUpmix&) = delete;
    CTavonUpmix& operator=(const CTavonUpmix&) = delete;
    virtual ~CTavonUpmix() = default;

    /// Prepares for blocks that last up to `blockDuration` x 100 ns at 192 kHz. False without memory.
    virtual bool Init(uint32_t blockDuration) = 0;
    virtual void Free() {}

    virtual void CommitControls() = 0;

    /// Turns the committed controls and the engine's changes into gains and filters. Touches no audio.
    virtual void Process() = 0;

    /// Asks for the signal memory to be cleared before the next block, where an upmixer cares to.
    virtual void RequestReset() {}

    /// Renders a multiple of 8 frames, and may disturb the input inaudibly. Returns null if it has written
    /// `out`; otherwise the block that the virtualizer must render into `out`.
    virtual const _AUDIOBUFFER* Render(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) = 0;

    /// In frames.
    virtual uint32_t GetLatency() const { return 0; }

protected:
    explicit CTavonUpmix(CSurroundEngine& engine) : engine_(engine) {}

    CSurroundEngine& engine_;
};

/// An upmixer that derives new signals, and hands them to the virtualizer when the output is stereo.
class CTavonRealUpmix : public CTavonUpmix, public CControlSinkStereoUpmix {
public:
    bool Init(uint32_t blockDuration) override;
    void Free() override { work_ = {}; }
    void CommitControls() final { Commit(); }

protected:
    CTavonRealUpmix(CSurroundEngine& engine, CSurroundVirtualizer& virtualizer)
        : CTavonUpmix(engine), virtualizer_(virtualizer) {}

    /// The balance for the engine's present kind of output.
    float balance() const;

    /// Sets the virtualizer up to render these speakers on stereo.
    void configureVirtualizer(uint32_t inputMask);

    CSurroundVirtualizer& virtualizer_;
    _AUDIOBUFFER work_;  ///< the engine's memory
};

}  // namespace qvapo
