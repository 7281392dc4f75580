/*
 * Turns properties, the speaker mode and tuning files into the parameters of a bass management
 * core. Changes go to pending values, while apply() hands the core the live ones. The management
 * and virtual bass switches are not stored but worked out from several settings whenever they are
 * asked for, once from pending and once from live values; a difference between the two means that
 * a switch is under way. The core's speaker layout takes a path of its own, from reserve() to
 * configure().
 */
#include "Effects/Spatial/BassMgmtEfxMod.h"

#include <utility>

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/TuningFile.h"

namespace qvapo {
namespace {

// Two scales lead to one level from 0 to 1: 50 percent and 6 boost steps both give 0.5.
constexpr float kLevelPerPercent = 0.01f;
constexpr float kLevelPerBoostStep = 1.0f / 12;

Key<std::wstring> tuningFileKey(uint32_t mode) {
    return QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(mode);
}

bool isOwnMode(uint32_t mode) { return mode == kSpeakerModeStereo || mode == kSpeakerModeHeadphones; }

/// An unknown mode has the settings of the first.
uint32_t settingsMode(uint32_t mode) { return isOwnMode(mode) ? mode : kSpeakerModeAsStream; }

}  // namespace

CBassMgmtEfxMod::CBassMgmtEfxMod() : CCoreEfxMod({.blockSize = 128, .formats = Formats::Proposed}) {
    bind(master_, modeCrossoverHz_, fullLevel_, virtualOnly_, managementOnly_, crossoverHz_, fullRangeMask_);
    bindSpeakerMode();
    // The level and the file paths have no Setting behind them, so they are watched here and
    // onChange() converts what arrives.
    watch(PKEY_QV_BassMgmt_5);
    watch(PKEY_QV_SharedTuning);
    for (uint32_t mode = 0; mode < kModes; ++mode)
        watch(tuningFileKey(mode));
}

// Headphones with every switch off give management without virtual bass, so the effect still
// counts as enabled. liveSwitches() must keep to the same rule, or isSwitching() would see a
// change where there is none.
CBassMgmtEfxMod::Switches CBassMgmtEfxMod::pendingSwitches() const {
    return {
        master_.pending() || managementOnly_.pending() || speakerMode_.pending() == kSpeakerModeHeadphones,
        master_.pending() || virtualOnly_.pending()};
}

CBassMgmtEfxMod::Switches CBassMgmtEfxMod::liveSwitches() const {
    return {master_.live() || managementOnly_.live() || speakerMode_.live() == kSpeakerModeHeadphones,
            master_.live() || virtualOnly_.live()};
}

bool CBassMgmtEfxMod::IsEnabled() { return pendingSwitches() != Switches{}; }

bool CBassMgmtEfxMod::GetEffectId(std::vector<GUID>& ids) {
    // With both parts on, virtual bass decides what is reported.
    ids.push_back(pendingSwitches().virtualBass ? kEffectBassBoost : kEffectBassManagement);
    return IsEnabled();
}

HRESULT CBassMgmtEfxMod::initialize() {
    LoadTuning();
    return S_OK;
}

// The order sets which source wins: the stored settings come first, the mode's frequency replaces
// the crossover under the master switch, and the tuning file, read last, overrides both.
void CBassMgmtEfxMod::LoadTuning() {
    loadSettings();
    if (const std::optional<PropVariant> level = readVariant(PKEY_QV_BassMgmt_5))
        onChange(PKEY_QV_BassMgmt_5, *level);
    followModeCrossover();

    const uint32_t mode = speakerMode_.pending();
    if (const auto path = readTuningPath(QVPKEY_ORIM_SpeakerEQ_TuningFile, settingsMode(mode)))
        ReadTuningFile(*path, mode);
}

void CBassMgmtEfxMod::ReadTuningFile(const PROPVARIANT& path, uint32_t mode) {
    Setting<float>& modeCrossover = modeCrossoverHz_[std::min(mode, kSpeakerModeHeadphones)];
    const std::optional<std::string> text = readTuningFile(path);
    if (!text) {
        if (mode == kSpeakerModeAsStream || mode == kSpeakerModeHeadphones)
            load(modeCrossover);
        return;
    }
    // Goes through the "bass" sections one after another, so a later line replaces an earlier one.
    // Both level names write the same value, each with its own scale.
    for (TextScanner file(*text); file.findSection("bass");) {
        while (const std::optional<std::string_view> line = file.readSectionLine()) {
            if (const std::optional<float> hz = tuningValue(*line, "crossover")) {
                // One line of the file sets two frequencies: the mode's, which apply() uses for
                // virtual bass, and the crossover of the management.
                modeCrossover.setPending(*hz);
                crossoverHz_.setPending(*hz);
            } else if (const std::optional<float> steps = tuningValue(*line, "boostlevel")) {
                virtualLevel_ = *steps * kLevelPerBoostStep;
            } else if (const std::optional<float> percent = tuningValue(*line, "virtuallevel")) {
                virtualLevel_ = *percent * kLevelPerPercent;
            }
        }
    }
}

/// Under the master switch, the crossover is the speaker mode's frequency.
void CBassMgmtEfxMod::followModeCrossover() {
    // The bound protects the array from a mode that it has no entry for.
    if (const uint32_t mode = speakerMode_.pending(); master_.pending() && mode < kModes)
        crossoverHz_.setPending(modeCrossoverHz_[mode].pending());
}

void CBassMgmtEfxMod::onChange(const PROPERTYKEY& key, const PROPVARIANT& value) {
    // The key must match and the value must have the setting's type; a value of another type sets
    // nothing off.
    const auto changes = [&]<class T>(const Setting<T>& setting) {
        return sameKey(key, setting.key()) && valueOf<T>(value).has_value();
    };
    if (changes(master_) || changes(managementOnly_) || changes(virtualOnly_) || changes(speakerMode_))
        followModeCrossover();
    if (float percent = 0; MatchProperty(key, value, PKEY_QV_BassMgmt_5, percent))
        virtualLevel_ = percent * kLevelPerPercent;

    for (uint32_t mode = 0; mode < kModes; ++mode) {
        // The frequency of a mode that is not selected cannot move the crossover now;
        // followModeCrossover() picks it up when that mode is chosen.
        if (mode == speakerMode_.pending() && changes(modeCrossoverHz_[mode]))
            followModeCrossover();
        // Just a string can be a path, so a property that has been emptied leaves the tuning as it
        // is.
        if (sameKey(key, tuningFileKey(mode)) && value.vt == VT_LPWSTR)
            ReadTuningFile(value, mode);
    }
}

void CBassMgmtEfxMod::onSpeakerModeChange(uint32_t previous, uint32_t mode) {
    // Two modes that both fall back on the first mode's settings need no reload between them. The
    // core's layout depends on the mode itself, so the reconfigure is requested in either case.
    if (isOwnMode(previous) || isOwnMode(mode))
        LoadTuning();
    requestReconfigure();
}

// The endpoint's speakers count from the lock until the speaker mode changes, if the stream has them all.
HRESULT CBassMgmtEfxMod::reserve() {
    const uint32_t stream = outFormat_.maskOrDefault();
    const uint32_t physical = read(kPhysicalSpeakersKey, 0);
    // Physical speakers 0x3 in a stream of 0x3F leave no bit over and are used; 0x3F in a stream
    // of 0x3 leaves 0x3C, so the stream's mask is used, as it is when the property is 0.
    speakerMask_ = physical != 0 && (physical & ~stream) == 0 ? physical : stream;
    core_ = {};
    return S_OK;
}

void CBassMgmtEfxMod::configure() {
    // The exchange spends the choice of reserve() once and leaves the stream's mask for any
    // configure() that follows without a new lock.
    const uint32_t mask = std::exchange(speakerMask_, outFormat_.maskOrDefault());
    core_config config = planeRateConfig();
    config.outLayout = SelectSpeakerConfigForMode(outFormat_.channelCount, speakerMode_.live(),
                                                  ChannelMaskToSpeakerConfig(mask, kSpeakerConfigStereo));
    bass_mgmt_init(core_, config);
}

void CBassMgmtEfxMod::apply() {
    const auto set = [&](uint32_t index, float value) { bass_mgmt_set_param(core_, index, value); };
    const Switches switches = liveSwitches();
    set(BASS_MGMT_ENABLE, asParam(switches.management));
    set(BASS_MGMT_CROSSOVER_HZ, crossoverHz_.live());
    set(BASS_MGMT_FULL_LEVEL, asParam(fullLevel_.live()));
    set(BASS_MGMT_VIRTUAL_ENABLE, asParam(switches.virtualBass));
    set(BASS_MGMT_VIRTUAL_LEVEL, virtualLevel_);
    set(BASS_MGMT_VIRTUAL_HZ, modeCrossoverHz_[settingsMode(speakerMode_.live())].live());
    const std::array speakers = compactSpeakers(outFormat_.maskOrDefault());
    // The core wants to know which speakers are small, the opposite of the mask. With the default
    // mask of 0 every position is small.
    for (uint32_t p = 0; p < kChannelPositions; ++p)
        set(BASS_MGMT_SMALL + p, asParam(!hasSpeaker(fullRangeMask_.live(), speakers[p])));
}

bool CBassMgmtEfxMod::isProcessing() const { return liveSwitches() != Switches{} && mayProcessSpeakers(); }

}  // namespace qvapo
