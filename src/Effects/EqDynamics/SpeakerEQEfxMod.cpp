/*
 * Feeds an equaliser core with responses parsed from tuning files. Loading a file changes loaded_
 * and publishes all sets; ApplyPendingChanges sees the news and requests a reconfiguration, in
 * which configure takes the new copy and starts the core on the set for the speaker mode. Parsing
 * therefore never writes to the responses that the core is reading.
 */
#include "Effects/EqDynamics/SpeakerEQEfxMod.h"

#include <memory>

#include "DSP/Primitives/Fft.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/TuningFile.h"

namespace qvapo {
namespace {

constexpr Key<std::wstring> pathKey(uint32_t set) {
    return QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(set);
}

}  // namespace

CSpeakerEQEfxMod::CSpeakerEQEfxMod()
    : CCoreEfxMod({.blockSize = 128, .formats = Formats::Proposed, .effect = kEffectSpeakerCompensation}) {
    bindSpeakerMode();
    bindEnable(PKEY_QV_SpeakerEQ_1);
    dsp_fft_init_tables();
    watch(PKEY_QV_SharedTuning);
    for (uint32_t set = 0; set < kSetCount; ++set)
        watch(pathKey(set));
}

HRESULT CSpeakerEQEfxMod::initialize() {
    LoadTuningFiles();
    return S_OK;
}

void CSpeakerEQEfxMod::onChange(const PROPERTYKEY& key, const PROPVARIANT& value) {
    // The key's pid doubles as the index of the set. Its bound is checked first, since it later
    // indexes loaded_; a value that is not a string leaves the set as it was.
    if (key.pid < kSetCount && sameKey(key, pathKey(key.pid)) && value.vt == VT_LPWSTR)
        LoadTuningFile(value, key.pid);
}

void CSpeakerEQEfxMod::onSpeakerModeChange(uint32_t previous, uint32_t mode) {
    // Only changes that involve headphones or stereo read the switch and the files again. Any
    // other change just selects among the sets already loaded, when configure next runs.
    if (involvesHeadphones(previous, mode) || previous == kSpeakerModeStereo || mode == kSpeakerModeStereo) {
        load(enable_);
        LoadTuningFiles();
    }
    requestReconfigure();
}

HRESULT CSpeakerEQEfxMod::LoadTuningFile(const PROPVARIANT& path, uint32_t set) {
    const std::optional<std::string> text = readTuningFile(path);
    if (text)
        parseSpeakerEqTuning(*text, loaded_[set]);
    else
        loaded_[set].at44100 = loaded_[set].at48000 = {};
    // Published on failure too, or the core would go on with the old responses. The name and
    // bypass gain survive a file that cannot be read.
    published_.publish(loaded_);
    return text ? S_OK : E_FAIL;
}

void CSpeakerEQEfxMod::LoadTuningFiles() {
    for (uint32_t set = 0; set < kSetCount; ++set) {
        if (const std::optional<PropVariant> path = readTuningPath(QVPKEY_ORIM_SpeakerEQ_TuningFile, set))
            LoadTuningFile(*path, set);
    }
}

HRESULT CSpeakerEQEfxMod::ApplyPendingChanges() {
    if (published_.hasNews())
        requestReconfigure();
    return CCoreEfxMod::ApplyPendingChanges();
}

HRESULT CSpeakerEQEfxMod::reserve() {
    std::construct_at(&core_);  // in place: the state is too large for a temporary on the engine's stack
    return S_OK;
}

void CSpeakerEQEfxMod::configure() {
    // Taking the new copy and initialising the core belong together: filters() returns pointers
    // into the current copy, so the core must be given those of the one just taken.
    published_.take();
    speaker_eq_init(core_, coreConfig(inFormat_.sampleRate),
                    activeSet().responsesFor(inFormat_.sampleRate).filters());
}

void CSpeakerEQEfxMod::apply() {
    speaker_eq_set_param(core_, SPEAKER_EQ_ENABLE, asParam(active()));
    // The tuning holds a linear gain and the core wants decibels: 0.5 becomes about -6 dB.
    speaker_eq_set_param(core_, SPEAKER_EQ_BYPASS_DB, dsp_linear_to_db(activeSet().bypassGain));
}

const SpeakerEqTuning& CSpeakerEQEfxMod::activeSet() const {
    const uint32_t mode = speakerMode_.live();
    return published_.current()[mode < kSetCount ? mode : 0];
}

}  // namespace qvapo
