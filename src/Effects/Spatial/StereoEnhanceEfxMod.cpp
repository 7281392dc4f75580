#include "Effects/Spatial/StereoEnhanceEfxMod.h"

#include "Module/Keys/SpatialKeys.h"
#include "Module/TuningFile.h"

namespace qvapo {
namespace {

/// Of the section's name, "stereoenhance", only this much counts.
constexpr std::string_view kSectionPrefix = "stereoenh";

/// A level's property id is its index in the core. A level out of range is kept, from a key or a file
/// alike; the core refuses it and keeps the one that it has.
Setting<float> levelSetting(stereo_enhance_param index) {
    return {PKEY_QV_StereoEnhance_2.at<float>(index), kStereoEnhanceDefaults[index]};
}

void takeLevel(Setting<float>& setting, std::optional<float> value) {
    if (value)
        setting.setPending(*value);
}

}  // namespace

CStereoEnhanceEfxMod::CStereoEnhanceEfxMod()
    : CCoreEfxMod({.blockSize = 128, .formats = Formats::PlanarFloat, .effect = kEffectVirtualSurround}),
      hfBoost_(levelSetting(STEREO_ENHANCE_HF_BOOST)),
      binauralLevel_(levelSetting(STEREO_ENHANCE_BINAURAL_LEVEL)),
      origLevel_(levelSetting(STEREO_ENHANCE_ORIG_LEVEL)) {
    bindSpeakerMode();
    bindEnable(PKEY_QV_StereoEnhance_2.at<bool>(0));
    bind(hfBoost_, binauralLevel_, origLevel_);
}

// All three files are read, whatever the speaker mode, and a later one overrides an earlier one.
HRESULT CStereoEnhanceEfxMod::initialize() {
    for (const uint32_t mode : {kSpeakerModeAsStream, kSpeakerModeStereo, kSpeakerModeHeadphones})
        ReadParameterFile(readTuningPath(PKEY_QV_StereoEnhance_1, mode));
    return S_OK;
}

void CStereoEnhanceEfxMod::ReadParameterFile(const std::optional<PropVariant>& path) {
    const std::optional<std::string> text = path ? readTuningFile(*path) : std::nullopt;
    if (!text)
        return;
    TextScanner file(*text);
    if (!file.findSection(kSectionPrefix))
        return;
    while (const std::optional<std::string_view> line = file.readSectionLine()) {
        takeLevel(hfBoost_, tuningValue(*line, "HFBoost"));
        takeLevel(binauralLevel_, tuningValue(*line, "BinauralLevel"));
        takeLevel(origLevel_, tuningValue(*line, "OrigLevel"));
    }
}

HRESULT CStereoEnhanceEfxMod::reserve() {
    core_ = {};
    return S_OK;
}

void CStereoEnhanceEfxMod::apply() {
    stereo_enhance_set_param(core_, STEREO_ENHANCE_ENABLE, asParam(isOn()));
    stereo_enhance_set_param(core_, STEREO_ENHANCE_HF_BOOST, hfBoost_.live());
    stereo_enhance_set_param(core_, STEREO_ENHANCE_BINAURAL_LEVEL, binauralLevel_.live());
    stereo_enhance_set_param(core_, STEREO_ENHANCE_ORIG_LEVEL, origLevel_.live());
}

bool CStereoEnhanceEfxMod::isProcessing() const {
    return isOn() && inFormat_.maskOrDefault() == kMaskStereo && outFormat_.maskOrDefault() == kMaskStereo;
}

}  // namespace qvapo
