#pragma once

#include <atomic>
#include <vector>

#include "DSP/Primitives/Core.h"
#include "Module/BaseEfxMod.h"
#include "Module/Keys/CommonKeys.h"

namespace qvapo {

/// A module with settings. Its constructor binds them; this class registers their keys, loads them,
/// takes changes as pending values and makes those live between blocks.
///
///     Initialize            loads every setting, calls initialize()
///     lock                  makes the pending values live, then reserve(), configure(), apply() and
///                           clearAudio()
///     OnPropertyChanged     stores a pending value, calls onChange()
///     ApplyPendingChanges   makes the pending values live, then configure() if requested, and apply();
///                           if that opened the gate, isProcessing(), clearAudio()
class CSettingsEfxMod : public ComDerived<CBaseAPOEfxMod, IAPOEfxModNotifySink> {
public:
    HRESULT Initialize(IAPOPropertyMgr* properties) override;
    HRESULT OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) override;
    HRESULT ApplyPendingChanges() override;

protected:
    explicit CSettingsEfxMod(const ModuleTraits& traits) : ComDerived(traits) {}

    /// Binds settings and arrays of them, which are members of the module.
    template <class... Settings>
    void bind(Settings&... settings) {
        (bindOne(settings), ...);
    }

    /// Binds the module's switch, behind IsEnabled() and active().
    void bindEnable(const Key<bool>& key, bool initiallyOn = false);

    /// Binds `speakerMode_`; a change of it then calls onSpeakerModeChange().
    void bindSpeakerMode() { bind(speakerMode_); }

    /// Reads what is read only once, such as tuning files. The settings have their pending values.
    virtual HRESULT initialize() { return S_OK; }

    /// Reserves memory for the locked formats and frame count. May throw std::bad_alloc.
    virtual HRESULT reserve() { return S_OK; }

    /// Sets the engine up afresh for the formats and the live values. Also runs on the processing thread.
    virtual void configure() {}

    /// Hands the live values to the engine. After configure(), every setting counts as changed().
    virtual void apply() {}

    /// The gate: while it is false the module's engine does not run. It may depend on the formats, the
    /// live values and what configure() and apply() set, which change only at a lock or between blocks; a
    /// gate that also closes while processing must not open again there.
    virtual bool isProcessing() const { return active(); }

    /// Processing thread, between blocks, or at a lock: the gate has just opened. What the module holds of
    /// the audio from before it closed (delay lines, look-ahead, overlaps, filter and reverb histories)
    /// must start again from silence, or from what it followed while off; what it has learned (noise and
    /// level estimates, calibration, adapted filters, trackers) stays. No allocation, no lock.
    virtual void clearAudio() {}

    /// Notification thread: any registered key has changed; a bound setting has taken the value already.
    virtual void onChange(const PROPERTYKEY& /*key*/, const PROPVARIANT& /*value*/) {}

    /// Notification thread. Headphones have settings of their own, so a change to or from them reloads
    /// every setting; any change has the engine configured again.
    virtual void onSpeakerModeChange(uint32_t previous, uint32_t mode);

    /// Notification thread: whether the effect is about to be switched on or off.
    virtual bool isSwitching() const { return enable_.changing(); }

    /// Reads one setting, or all that are bound, into the pending values.
    void load(SettingBase& setting) const;
    void loadSettings() const;

    /// The path of a speaker mode's tuning file, from a family of keys with an id for each mode. For stereo
    /// speakers, the shared file stands in for one that is not named.
    std::optional<PropVariant> readTuningPath(const KeyFamily& paths, uint32_t speakerMode) const;

    /// From any thread: has the next ApplyPendingChanges() call configure().
    void requestReconfigure() { reconfigure_ = true; }

    /// Whether the stream's rate is one of these; above 48 kHz, processing at such rates must also be on.
    bool mayProcess(RateRange rates) const {
        return rates.contains(inFormat_.sampleRate) && (highBandEnabled_ || inFormat_.sampleRate <= 48000);
    }

    /// The gate of the cores that work on two speakers or more.
    bool mayProcessSpeakers() const { return outFormat_.channelCount >= 2 && mayProcess(kPlaybackRates); }

    bool highBandEnabled() const { return highBandEnabled_; }

    /// The usual configuration of a core that runs at `sampleRate`: the layouts of the two masks (stereo
    /// for one that has none), the output's after the speaker mode; the block size; the upper bands.
    core_config coreConfig(uint32_t sampleRate) const;

    /// The same for a core made for the lowest band alone, whatever its planes hold, at baseRate(). A core
    /// that designs its filters takes planeRateConfig(). Valid from the lock on.
    core_config baseRateConfig() const { return coreConfig(baseRate()); }

    /// The same for a core that filters the main planes, at the rate at which they run: the stream's, or
    /// a half or a quarter of it between a band split and its combine. Valid from the lock on.
    core_config planeRateConfig() const { return coreConfig(planeRate()); }

    HRESULT prepare() override;

    Setting<uint32_t> speakerMode_{QVPKEY_ORIM_Speaker_Mode, kSpeakerModeAsStream};

private:
    void bindOne(SettingBase& setting);

    template <class T, size_t N>
    void bindOne(std::array<T, N>& settings) {
        for (T& setting : settings)
            bindOne(setting);
    }

    void commitSettings(bool force);

    std::vector<SettingBase*> settings_;
    std::atomic<bool> reconfigure_{false};
    bool highBandEnabled_ = true;
};

constexpr bool involvesHeadphones(uint32_t previousMode, uint32_t mode) {
    return previousMode == kSpeakerModeHeadphones || mode == kSpeakerModeHeadphones;
}

}  // namespace qvapo
