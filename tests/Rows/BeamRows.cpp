#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/VoiceModuleKeyList.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

/// For a chain without a voice module, whose converters would find no switch to follow.
std::shared_ptr<void> listBeamSwitch(Settings&) {
    VoiceModuleKeyList::GetInstance().Add(kBeamFormingEnableKey);
    return nullptr;
}

const Rows rows([] {
    const Settings on{{kBeamFormingEnableKey, true}};
    return RowList{
        {.name = "FixedBeam", .modules = {EFXNODE_ORIM_MICBEAM}, .on = on, .formats = stereo(16000)},
        {.name = "AdaptiveBeam",
         .modules = {EFXMOD_STFT, EFXNODE_ORIM_MICBEAMPLUS, EFXMOD_ISTFT},
         .on = on,
         .formats = stereo(16000),
         .stimulus = speechStimulus,
         .speed = 500,
         .remembersLevels = true},  // its tracks of the talker's direction and level
        {.name = "VoiceRateAndBack",
         .modules = {EFXMOD_ASRC_IN, EFXMOD_FIXED_SR_16K, EFXMOD_ASRC_OUT, EFXMOD_SILENCE_ON_FAILURE},
         .on = on,
         .speed = 300,
         .surroundings = listBeamSwitch},
        {.name = "FixedRate",
         .modules = {EFXMOD_FIXED_SR_48K},
         .on = on,
         .sound = Sound::Identical,
         .surroundings = listBeamSwitch},
    };
});

}  // namespace
}  // namespace qvapo::test
