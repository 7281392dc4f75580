#pragma once

#include <cstdint>

namespace qvapo {

/// The chain templates. Their numbers appear in logs and in the names of dump files, so they never change.
enum TemplateId : uint32_t {
    kPassthruTemplateId = 0,  ///< for every device that no table lists
    kSwapTemplate = 1,
    kKaraokeTemplate = 2,
    kRateConvertersTemplate = 3,
    kTestMixTemplate = 4,
    kTavon1Template = 5,
    kTavon3Template = 6,
    kTavon1UpmixTemplate = 7,
    kTavon3UpmixTemplate = 8,
    kClassicBasicTemplate = 9,
    kDcRemovalTemplate = 10,
    kClassicTemplate = 11,
    kCoreTestMixTemplate = 12,
    kSimpleMixTemplate = 13,
    kBandLimitTemplate = 14,
    kMonoToStereoTemplate = 15,
    kVoiceEffectsTemplate = 21,
    kPitchShiftTemplate = 22,
    kHeadsetMicrophoneTemplate = 23,
    kExternalUpmixTemplate = 24,
    kAudioPositionTemplate = 25,
    kGenericEndpointTemplate = 40,
    kDolbyDigitalLiveTemplate = 41,
    kDtsInteractiveTemplate = 42,
    kEchoReferenceTemplate = 43,
    kClassicBoostGlobalTemplate = 47,
    kClassicBoostModeTemplate = 48,
    kUpmixAndMatrixTemplate = 49,
    kRetailWebcamTemplate = 83,
    kGenericCaptureTemplate = 84,
    kGenericStreamTemplate = 85,
    kGenericGlobalTemplate = 86,
    kGenericPlaybackTemplate = 87,
    kListedPassthruTemplate = 133,
    kOffloadEqTemplate = 178,
    kOffloadMusicTemplate = 181,
    kOffloadSurroundTemplate = 203,
    kOffloadGameTemplate = 206,
    kOffloadOstraTemplate = 210,
    kOffloadSmallSpeakersTemplate = 213,
    kEmptyTemplate = 214,
    kOffloadKaraokeTemplate = 236,
    kDumpedPlaybackTemplate = 239,
    kOffloadCalibratedTemplate = 240,
    kDumpedCaptureTemplate = 244,
};

}  // namespace qvapo
