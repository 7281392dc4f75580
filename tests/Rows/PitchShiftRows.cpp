/*
 * Registers one pitch-shift row, on speech at a factor of 1.5, whose recovery is judged by
 * short-time level, not by samples.
 */
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

const Rows rows([] {
    return RowList{
        {.name = "PitchShift",
         .modules = {EFXMOD_BUFFERED_PITCHSHIFT},
         .on = {{kVoiceEnableKey, true}, {kVoicePitchFactorKey, 1.5f}},
         .stimulus = speechStimulus,
         .speed = 60,
         .keeps = Row::Keeps::Phase},
    };
});

}  // namespace
}  // namespace qvapo::test
