/*
 * Drives one equaliser core with settings from property keys, from a tuning file's preset or from
 * a second set for games. prepare() picks the keys and the preset for the rate of the planes,
 * configure() restarts the core with the band count, and apply() pushes the live values. Later
 * changes come in through OnPropertyChanged() and reloadSettings(), which both look at the keys
 * that prepare() picked.
 */
#include "Effects/EqDynamics/GraphicEQEfxMod.h"

#include "Module/TuningFile.h"

namespace qvapo {

struct CGraphicEQEfxMod::KeySet {
    Key<bool> enable;
    Key<float> preamp;
    KeyFamily gains;
    KeyFamily centres;
    KeyFamily widths;

    // The switch and the preamp must match as whole keys. The families match by their fmtid alone,
    // whatever the property's number.
    bool contains(const PROPERTYKEY& key) const {
        return sameKey(key, enable) || sameKey(key, preamp) || key.fmtid == gains.fmtid ||
               key.fmtid == centres.fmtid || key.fmtid == widths.fmtid;
    }
};

namespace {

using KeySet = CGraphicEQEfxMod::KeySet;

constexpr KeySet kCommonKeys{QVPKEY_ORIM_GraphicEQ_Enable, QVPKEY_ORIM_GraphicEQ_PreampGain,
                             QVPKEY_ORIM_GraphicEQ_Gain, QVPKEY_ORIM_GraphicEQ_CenterFreq,
                             QVPKEY_ORIM_GraphicEQ_Bandwidth};
constexpr KeySet kMusicRateKeys{PKEY_QV_GraphicEQ_6.at<bool>(0), PKEY_QV_GraphicEQ_7.at<float>(0),
                                PKEY_QV_GraphicEQ_8, PKEY_QV_GraphicEQ_10, PKEY_QV_GraphicEQ_12};
constexpr KeySet kVoiceRateKeys{PKEY_QV_GraphicEQ_6.at<bool>(1), PKEY_QV_GraphicEQ_7.at<float>(1),
                                PKEY_QV_GraphicEQ_9, PKEY_QV_GraphicEQ_11, PKEY_QV_GraphicEQ_13};

/// The top octaves are left out where they would lie above half the rate.
uint32_t bandCountFor(uint32_t sampleRate) {
    // The limits belong to the class above them: of ten bands, 8000 Hz gets eight, 16000 Hz nine
    // and 32000 Hz all ten.
    if (sampleRate < 16000)
        return kEqBands - 2;
    return sampleRate < 32000 ? kEqBands - 1 : kEqBands;
}

/// The keys that replace the common ones at a rate, in preset mode; none at most rates.
const KeySet* rateKeysFor(uint32_t sampleRate) {
    if (sampleRate == 44100 || sampleRate == 48000)
        return &kMusicRateKeys;
    return sampleRate == 16000 ? &kVoiceRateKeys : nullptr;
}

}  // namespace

CGraphicEQEfxMod::CGraphicEQEfxMod(Variant variant)
    : CEqEfxMod(Formats::Proposed, QVPKEY_ORIM_GraphicEQ_Enable) {
    SetGameMode(variant == Variant::Game);
    SetOstraMode(variant == Variant::GameSet);
    SetPresetMode(variant == Variant::Presets);

    bind(preampDb_, gainsDb_, centresHz_, widthsHz_);
    watch(PKEY_QV_SharedEnable);
    bindSpeakerMode();
    bind(gameSetSelected_, gameEnable_, gamePreampDb_, gameGainsDb_);
}

HRESULT CGraphicEQEfxMod::SetGameMode(uint32_t flag) {
    isGameEq_ = flag != 0;
    return S_OK;
}

HRESULT CGraphicEQEfxMod::SetOstraMode(uint32_t flag) {
    hasGameSet_ = flag != 0;
    return S_OK;
}

HRESULT CGraphicEQEfxMod::SetPresetMode(uint32_t mode) {
    // A mode above 1 clears presetMode_ but leaves usePresets_ alone. After 1 and then 2,
    // prepare() still loads presets but no longer picks keys by the rate.
    presetMode_ = mode == 1;
    if (mode <= 1)
        usePresets_ = presetMode_;
    return S_OK;
}

HRESULT CGraphicEQEfxMod::initialize() {
    if (!usePresets_)
        return S_OK;
    // Only a missing path turns the presets off. With a path that cannot be read they stay in use,
    // all at their default, so that a lock loads a flat setting that is switched off.
    if (const std::optional<PropVariant> path = readVariant(PKEY_QV_GraphicEQ_14))
        LoadTuningFile(*path);
    else
        usePresets_ = false;
    return S_OK;
}

HRESULT CGraphicEQEfxMod::LoadTuningFile(const PROPVARIANT& path) {
    const std::optional<std::string> text = readTuningFile(path, PathExpansion::None);
    presets_ = GraphicEqPresets(text.value_or(""));
    return text ? S_OK : E_FAIL;
}

HRESULT CGraphicEQEfxMod::LoadRatePreset(uint32_t sampleRate) {
    const GraphicEqPreset* preset = presets_.find(sampleRate);
    if (!preset)
        return E_FAIL;
    // The band count changes at once and reaches the core through configure(), while the other
    // values wait as pending ones.
    bandCount_ = preset->bandCount;
    enable_.setPending(preset->enable);
    preampDb_.setPending(preset->preampDb);
    for (size_t band = 0; band < kEqBands; ++band) {
        gainsDb_[band].setPending(preset->gainsDb[band]);
        centresHz_[band].setPending(preset->centresHz[band]);
        widthsHz_[band].setPending(preset->widthsHz[band]);
    }
    return S_OK;
}

HRESULT CGraphicEQEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    const HRESULT result = CEqEfxMod::SetFormats(in, out);
    if (FAILED(result))
        return result;
    // In preset mode the count is the preset's. Otherwise a selected game set gets all ten bands
    // at any rate, so 8000 Hz has ten instead of eight.
    if (!presetMode_)
        bandCount_ = gameSetSelected_.pending() ? kEqBands : bandCountFor(in.sampleRate);
    return result;
}

HRESULT CGraphicEQEfxMod::OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) {
    // After the rate's keys have taken over, a change of a common key is answered here, so that it
    // cannot replace a value of the rate's set. The caller still learns whether a switch is under
    // way.
    if (rateKeys_ == nullptr || !kCommonKeys.contains(key))
        return CEqEfxMod::OnPropertyChanged(key, value, stateChanged);
    *stateChanged = isSwitching();
    return S_OK;
}

bool CGraphicEQEfxMod::isSwitching() const { return CEqEfxMod::isSwitching() || gameSetSelected_.changing(); }

void CGraphicEQEfxMod::reloadSettings() {
    // Read once, so that the whole reload uses one set even if a lock stores another pointer
    // meanwhile.
    const KeySet* keys = rateKeys_;
    if (!keys) {
        loadSettings();
        return;
    }
    const auto reload = [this](auto& setting, const auto& key) {
        // The pending value is also the fallback, so a key without a value changes nothing.
        setting.setPending(read(key, setting.pending()));
    };
    reload(enable_, keys->enable);
    reload(preampDb_, keys->preamp);
    for (uint32_t band = 0; band < kEqBands; ++band) {
        reload(gainsDb_[band], keys->gains.at<float>(band));
        reload(centresHz_[band], keys->centres.at<float>(band));
        reload(widthsHz_[band], keys->widths.at<float>(band));
    }
}

HRESULT CGraphicEQEfxMod::prepare() {
    // Like the preset, the keys are those of the rate at which the module works, which only a lock knows.
    // Once replaced, the common keys stay so.
    if (const KeySet* keys = rateKeysFor(planeRate()); presetMode_ && keys)
        rateKeys_ = keys;
    // Done before the base class prepares, so that the preset's values are already pending by
    // then.
    if (usePresets_)
        LoadRatePreset(planeRate());
    return CEqEfxMod::prepare();
}

void CGraphicEQEfxMod::configure() {
    restart(core_, planeRateConfig(), {.type = EQ_TYPE_GRAPHIC, .bands = bandCount_});
}

void CGraphicEQEfxMod::apply() {
    // Without a game set the selection is dropped at each apply(), whatever its key says.
    if (!hasGameSet_)
        gameSetSelected_.setLive(false);
    if (gameSetSelected_.live()) {
        // The game switch has to be live before pushGains() hands over the switch.
        enable_.setLive(gameEnable_.live());
        pushGains(core_, gamePreampDb_.live(), gameGainsDb_);
    } else {
        pushGains(core_, preampDb_.live(), gainsDb_);
    }
    // Outside the branches, because both sets use the same centres.
    pushBands(core_, EQ_CENTRE_HZ, centresHz_);  // the widths follow from the gains
}

void CGraphicEQEfxMod::processBlock(const band_table& io) {
    eq_process(core_, io);
    eq_flush_denormals(core_);
}

}  // namespace qvapo
