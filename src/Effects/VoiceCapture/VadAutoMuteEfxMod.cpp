#include "Effects/VoiceCapture/VadAutoMuteEfxMod.h"

#include <algorithm>
#include <utility>

#include "Effects/VoiceCapture/SettingsTrace.h"
#include "Module/Keys/VoiceCaptureKeys.h"

namespace qvapo {
namespace {

constexpr TracedKey kTracedKeys[] = {
    kTracedSpeakerMode,
    {PKEY_QV_VADAutoMute_Enable, "Enable"},
    {PKEY_QV_VADAutoMute_MuteOnSense, "MuteOnSense"},
    {PKEY_QV_VADAutoMute_MuteOnDelay, "MuteOnDelay"},
    {PKEY_QV_VADAutoMute_ThresholdMode, "ThresholdMode"},
    {PKEY_QV_VADAutoMute_PresetVoice, "PresetVoice"},
    {PKEY_QV_VADAutoMute_PresetEnvironment, "PresetEnvironment"},
    {PKEY_QV_VADAutoMute_PresetMicrophone, "PresetMicrophone"},
    {PKEY_QV_VADAutoMute_MuteOnPresetLevel, "MuteOnPresetLevel"},
};
constexpr auto kOwnKeys = std::span(kTracedKeys).subspan<1>();

}  // namespace

CVADAutoMuteEfxMod::CVADAutoMuteEfxMod(Variant variant)
    : parameters_(makeSettingsAfterSwitch(kAutoMuteKeys, PKEY_QV_VADAutoMute_MuteOnSense.pid, kVadDefaults)) {
    bindEnable(PKEY_QV_VADAutoMute_Enable);
    bind(parameters_);
    bindSpeakerMode();
    SetVariant(variant);
}

HRESULT CVADAutoMuteEfxMod::SetVariant(Variant variant) {
    publishes_ = variant == Variant::Status;
    return S_OK;
}

HRESULT CVADAutoMuteEfxMod::initialize() {
    traceStored(logger_, "CVADAutoMuteEfxMod::_loadProperties", kTracedKeys, *properties_);
    return S_OK;
}

void CVADAutoMuteEfxMod::onChange(const PROPERTYKEY& key, const PROPVARIANT& value) {
    traceChange(logger_, "CVADAutoMuteEfxMod::_matchAndSetProperty", kTracedKeys, key, value);
}

void CVADAutoMuteEfxMod::onSpeakerModeChange(uint32_t previous, uint32_t mode) {
    CSpectralEfxMod::onSpeakerModeChange(previous, mode);
    if (properties_ && involvesHeadphones(previous, mode))
        traceStored(logger_, "CVADAutoMuteEfxMod::_refreshProperties", kOwnKeys, *properties_);
}

void CVADAutoMuteEfxMod::configure() {
    config_ = spectralConfig();
    vad_init(core_, config_, fftSize());
}

void CVADAutoMuteEfxMod::apply() {
    vad_set_param(core_, VAD_ENABLE, asParam(active()));
    for (uint32_t i = 0; i < parameters_.size(); ++i)
        vad_set_param(core_, VAD_MUTE_ON_SENSE + i, parameters_[i].live());
}

HRESULT CVADAutoMuteEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    mayOpen_ = publishes_ && properties_;
    return CSpectralEfxMod::Process(frames, buffer);
}

void CVADAutoMuteEfxMod::processSpectra(const band_table& io) {
    if (std::exchange(mayOpen_, false))
        status_.OpenStatusMapping(*properties_);
    vad_process(core_, io);
    status_.PublishStatus(!core_.muted);
}

}  // namespace qvapo
