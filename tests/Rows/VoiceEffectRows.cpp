#include "Module/Keys/VoiceEffectsKeys.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

const Rows rows([] {
    return RowList{
        {.name = "Reverb",
         .modules = {EFXNODE_REVERB},
         .on = {{kReverbEnableKey, true}},
         .speakers = Speakers::EveryButLfe,
         .speed = 450},
        {.name = "ReverbWithEveryStage",
         .modules = {EFXNODE_ORIM_OSTRA_REVERB},
         .on = {{kReverbEnableKey, true},
                {kReverbDiffusionKey, 0.5f},
                {kReverbEchoDepthKey, 0.5f},
                {kReverbModulationDepthKey, 0.5f}},
         .speakers = Speakers::EveryButLfe,
         .speed = 450},
        {.name = "VoiceEffects",
         .modules = {EFXNODE_PITCHSHIFT},
         .on = {{kVoiceEnableKey, true}, {kVoicePitchFactorKey, 1.5f}},
         .stimulus = speechStimulus,
         .speakers = Speakers::Every,
         .speed = 100,
         .remembersLevels = true},  // its average pitch, and the level gate that stops it moving
        {.name = "VocalSuppressor",
         .modules = {EFXNODE_ORIM_VOCAL_SUPPRESSOR},
         .on = {{kVocalSuppressorEnableKey, true}},
         .equalisesAt = kBandSectionRates,
         .alikeBelowHz = 5000,  // its high-pass at 8 kHz keeps its shape in Hz only well below half the rate
         .speed = 1000},
    };
});

}  // namespace
}  // namespace qvapo::test
