/*
 * Registers two limiters and three levellers, each with a signal that makes it act. The limiters
 * get noise above full scale, and the firm and gentle levellers get bursts, while AgcLeveller
 * keeps the default noise. The levellers are marked as remembering levels, which gives them longer
 * to recover.
 */
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Rows/Rows.h"
#include "Support/Bursts.h"

namespace qvapo::test {
namespace {

/// Noise that peaks 6 dB above full scale.
Audio overloadStimulus(const Format& format, size_t frames) {
    // A peak of 2.0 against a full scale of 1.0 is 20 log10(2), or about 6 dB.
    return noiseAudio(format.channels, frames, 2.0);
}

Audio burstStimulus(const Format& format, size_t frames) {
    // The cast keeps the fraction of a second: 57600 frames at 48000 give 1.2 s, where
    // whole-number division would give 1. Every channel gets the same bursts.
    return Audio(format.channels,
                 bursts(0.03, static_cast<double>(frames) / format.sampleRate, format.sampleRate));
}

const Rows rows([] {
    // Shared by FirmLeveller and GentleLeveller, so the two rows differ only in their module.
    const Settings levelling{{PKEY_QV_Tavon3D_7, true},
                             {PKEY_QV_Tavon3D_9, 0.74f},
                             {PKEY_QV_Tavon3D_1, 0.0f},
                             {PKEY_QV_Tavon3D_2, 4.0f},
                             {PKEY_QV_Tavon3D_3, -9.0f}};
    // Both limiters use one key, but PeakLimiter is on by default and so lists it under switches,
    // not on.
    return RowList{
        {.name = "LookAheadLimiter",
         .modules = {EFXMOD_LIMITER},
         .on = {{QVPKEY_ORIM_Limiter_Enable, true}},
         .stimulus = overloadStimulus,
         .speakers = Speakers::Every,
         .speed = 1200},
        {.name = "PeakLimiter",
         .modules = {EFXNODE_ORIM_LIMITER},
         .stimulus = overloadStimulus,
         .speakers = Speakers::Every,
         .speed = 1200,
         .switches = {{QVPKEY_ORIM_Limiter_Enable, true}}},
        {.name = "AgcLeveller",
         .modules = {EFXNODE_DUNOR},
         .on = {{QVPKEY_Dunor_Enable, true}},
         .speed = 800,
         .remembersLevels = true},  // its gain releases by 20 dB in 8 s
        {.name = "FirmLeveller",
         .modules = {EFXNODE_ORIM_DUNOR},
         .on = levelling,
         .stimulus = burstStimulus,
         .speakers = Speakers::Every,
         .seconds = 1.2,
         .speed = 800,
         .remembersLevels = true},  // its slow tracker rises and falls by 90% in 16 s
        {.name = "GentleLeveller",
         .modules = {EFXNODE_ORIM_DUNOR_PB},
         .on = levelling,
         .stimulus = burstStimulus,
         .speakers = Speakers::Every,
         .seconds = 1.2,
         .speed = 800,
         .remembersLevels = true},  // its slow tracker rises and falls by 90% in 16 s
    };
});

}  // namespace
}  // namespace qvapo::test
