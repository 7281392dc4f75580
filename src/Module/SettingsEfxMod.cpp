#include "Module/SettingsEfxMod.h"

#include "Module/SpeakerConfig.h"

namespace qvapo {

void CSettingsEfxMod::bindOne(SettingBase& setting) {
    settings_.push_back(&setting);
    watch(setting.key());
}

void CSettingsEfxMod::bindEnable(const Key<bool>& key, bool initiallyOn) {
    enable_.setKey(key);
    enable_.reset(initiallyOn);
    bind(enable_);
}

HRESULT CSettingsEfxMod::Initialize(IAPOPropertyMgr* properties) {
    return guarded([&] {
        if (const HRESULT result = CBaseAPOEfxMod::Initialize(properties); FAILED(result))
            return result;
        loadSettings();
        highBandEnabled_ = read(QVPKEY_High_Band_Process_Enabled, true);
        const HRESULT result = initialize();
        commitSettings(true);
        return result;
    });
}

void CSettingsEfxMod::load(SettingBase& setting) const {
    if (const std::optional<PropVariant> value = readVariant(setting.key()))
        setting.accept(setting.key(), *value);
}

void CSettingsEfxMod::loadSettings() const {
    for (SettingBase* setting : settings_)
        load(*setting);
}

std::optional<PropVariant> CSettingsEfxMod::readTuningPath(const KeyFamily& paths,
                                                           uint32_t speakerMode) const {
    std::optional<PropVariant> path = readVariant(paths.at<std::wstring>(speakerMode));
    if (speakerMode == kSpeakerModeStereo && !(path && path->vt == VT_LPWSTR))
        return readVariant(PKEY_QV_SharedTuning);
    return path;
}

HRESULT CSettingsEfxMod::OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) {
    return guarded([&] {
        // The live mode would not do for the comparison: the processing thread may commit at any moment.
        const uint32_t previousMode = speakerMode_.pending();
        for (SettingBase* setting : settings_)
            setting->accept(key, *value);
        if (speakerMode_.pending() != previousMode)
            onSpeakerModeChange(previousMode, speakerMode_.pending());
        onChange(key, *value);
        *stateChanged = isSwitching();
        return S_OK;
    });
}

void CSettingsEfxMod::onSpeakerModeChange(uint32_t previous, uint32_t mode) {
    if (involvesHeadphones(previous, mode))
        loadSettings();
    requestReconfigure();
}

HRESULT CSettingsEfxMod::prepare() {
    reconfigure_ = false;
    commitSettings(true);
    if (const HRESULT result = reserve(); FAILED(result))
        return result;
    configure();
    apply();
    clearAudio();  // a stream that restarts has nothing to carry over, whether or not the effect was on
    return S_OK;
}

HRESULT CSettingsEfxMod::ApplyPendingChanges() {
    // The request is taken first, so that the values which led to it are among those committed.
    const bool reconfigure = reconfigure_.exchange(false);
    const bool wasProcessing = isProcessing();
    commitSettings(reconfigure);
    if (GetState() == ModuleState::Released)
        return S_OK;  // there is no engine yet; the lock will configure it
    if (reconfigure)
        configure();
    apply();  // may itself switch the effect, as a second set of settings can
    if (!wasProcessing && isProcessing())
        clearAudio();
    return S_OK;
}

void CSettingsEfxMod::commitSettings(bool force) {
    for (SettingBase* setting : settings_)
        setting->commit(force);
}

core_config CSettingsEfxMod::coreConfig(uint32_t sampleRate) const {
    const auto layoutOf = [](const EfxFormat& format, const EfxFormat& otherSide) {
        return ChannelMaskToSpeakerConfig(CopyFormatFillMask(format, otherSide).channelMask,
                                          kSpeakerConfigStereo);
    };
    return {
        .inLayout = layoutOf(inFormat_, outFormat_),
        .outLayout = SelectSpeakerConfigForMode(outFormat_.channelCount, speakerMode_.live(),
                                                layoutOf(outFormat_, inFormat_)),
        .sampleRate = sampleRate,
        .blockFrames = blockSize_,
        .upperBands = SampleRateMultipleIndex(inFormat_.sampleRate),
    };
}

}  // namespace qvapo
