#include "Module/Keys/VoiceCaptureKeys.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

/// For the auto-mute, whose detector holds the loudest of the last eight 0.2 s periods, and whose threshold
/// falls by 90% in 2 s.
Row rememberingLevels(Row row) {
    row.remembersLevels = true;
    return row;
}

/// One microphone at 48 kHz that hears speech over noise. What an audible one does, it does to every channel.
Row microphone(std::string name, std::vector<ModuleId> modules, Settings on, double speed = 0,
               Sound sound = Sound::Audible) {
    return {.name = std::move(name),
            .modules = std::move(modules),
            .on = std::move(on),
            .formats = mono(48000),
            .stimulus = speechStimulus,
            .sound = sound,
            .speakers = sound == Sound::Audible ? Speakers::Every : Speakers::Some,
            .speed = speed};
}

std::vector<ModuleId> inSection(ModuleId id) { return {EFXMOD_STFT, id, EFXMOD_ISTFT}; }

const Rows rows([] {
    const Settings noiseReduction{{kNoiseReductionEnableKey, true}};
    const Settings tdNoiseReduction{{QVPKEY_ORIM_TDNoiseReduction_Enable, true}};
    // A delay short enough to mute between words.
    const Settings autoMute{{PKEY_QV_VADAutoMute_Enable, true}, {PKEY_QV_VADAutoMute_MuteOnDelay, 0.1f}};
    return RowList{
        microphone("StftPair", {EFXMOD_STFT, EFXMOD_ISTFT}, noiseReduction, 0, Sound::Transparent),
        microphone("NoiseReduction", inSection(EFXNODE_ORIM_NOISEREDUCTION), noiseReduction, 500),
        microphone("TdNoiseReduction", {EFXNODE_ORIM_TDNOISEREDUCTION}, tdNoiseReduction, 500),
        microphone("TdNoiseReductionGated", {EFXNODE_ORIM_TDNOISEREDUCTION_MS}, tdNoiseReduction, 500),
        rememberingLevels(microphone("AutoMute", inSection(EFXNODE_VAD_AUTO_MUTE), autoMute, 700)),
        rememberingLevels(microphone("AutoMuteStatus", inSection(EFXNODE_VAD_AUTO_MUTE_STATUS), autoMute)),
        microphone("KeyClick", {EFXNODE_ORIM_KEYCLICK_NS}, {{kKeyClickEnableKey, true}}, 1000),
        {.name = "MicConditioning",
         .modules = {EFXNODE_ORIM_MIC_SIGNAL_CONDITION},
         .on = {{kMicConditionEnableKey, true}, {kMicConditionLowPassKey, 5000.0f}},
         // The front pair's fourth-order low-pass at 5 kHz reaches half its peak three samples after its
         // input.
         .phaseSeconds = 3.0 / 48000},
        {.name = "DcOffsetRemoval",
         .modules = {EFXMOD_DC_OFFSET_REMOVAL},
         .on = {{PKEY_QV_DCOffsetRemoval_1, true}},
         .sound = Sound::Transparent},
    };
});

}  // namespace
}  // namespace qvapo::test
