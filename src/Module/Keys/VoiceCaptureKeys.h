#pragma once

// Keys of the modules that clean up a microphone.

#include "Module/Keys/CommonKeys.h"

namespace qvapo {

/// What the modules of a frequency-domain section share.
inline constexpr KeyFamily PKEY_QV_VoiceShared{"{40D0D021-20BD-4D15-A93C-1DBE8922C642}"};
/// The switch of both beam formers.
inline constexpr auto kBeamFormingEnableKey = PKEY_QV_VoiceShared.at<bool>(0);
/// The switch of the spectral noise reducer.
inline constexpr auto kNoiseReductionEnableKey = PKEY_QV_VoiceShared.at<bool>(1);
/// 0.01 to 0.25: the distance between the two microphones, in metres.
inline constexpr auto kMicrophoneSpacingKey = PKEY_QV_VoiceShared.at<float>(11);

/// The path of the fixed beam former's parameter file. Read once, at initialisation.
inline constexpr Key<std::wstring> PKEY_QV_MicBeam_1{"{8B0D04FF-38AF-48B8-8ED0-93D424AB53DF}", 0};
/// 20 to 180: the full width of the adaptive beam, in degrees.
inline constexpr Key<float> PKEY_QV_MicBeamPlus_2{"{72E09675-2AF9-485C-89F1-898E532BF06E}", 0};
/// 20 to 60: the full width of the zone around the target in which no null is placed, in degrees.
inline constexpr Key<float> PKEY_QV_MicBeamPlus_3{"{A0D4F6A1-9775-48A2-8D4D-C0441436BF60}", 0};
/// -20 to 6: the adaptive beam's gain in dB.
inline constexpr Key<float> PKEY_QV_MicBeamPlus_4{"{8D6DDB63-253D-424E-BE3B-7391722C4227}", 0};
/// Accepted for control software that writes it, without effect on the sound.
inline constexpr Key<bool> PKEY_QV_MicBeamPlus_5{"{52382139-740A-44F6-96A3-48A8801C096C}", 0};

/// The transform setting: accepted for control software that writes it, without effect on the sound.
inline constexpr Key<uint32_t> PKEY_QV_STFT_1{"{78161BAE-71FF-4BD2-AE42-60E708274054}", 0};
/// On: the section transforms without windows, and so without delay. Read once, at initialisation.
inline constexpr Key<bool> PKEY_QV_STFT_2{"{87C7C1C8-D771-44FD-8AFF-88CBE341524F}", 0};

inline constexpr KeyFamily PKEY_QV_NoiseReduction_1{"{6A72F5DD-6C09-4147-82C5-14C64B0E4E0F}"};
/// 0 to 2: the noise floor is over-subtracted by 13 x strength - 3 dB.
inline constexpr auto kNoiseReductionStrengthKey = PKEY_QV_NoiseReduction_1.at<float>(0);
/// On: the over-subtraction adapts to the noise, and the strength is not used.
inline constexpr auto kNoiseReductionAutomaticKey = PKEY_QV_NoiseReduction_1.at<bool>(1);

inline constexpr KeyFamily kTdNoiseReductionKeys{"{E370F545-381E-4961-9A94-7F97AAFA77D7}"};
inline constexpr auto QVPKEY_ORIM_TDNoiseReduction_Enable = kTdNoiseReductionKeys.at<bool>(0);
/// These two mean what they mean to the spectral noise reducer.
inline constexpr auto QVPKEY_ORIM_TDNoiseReduction_Strength = kTdNoiseReductionKeys.at<float>(1);
inline constexpr auto QVPKEY_ORIM_TDNoiseReduction_AutoAdjustEnable = kTdNoiseReductionKeys.at<bool>(2);
/// On: noise is reduced only within 6 s of the time in the next key.
inline constexpr auto QVPKEY_ORIM_TDNoiseReduction_CommAudioEnable = kTdNoiseReductionKeys.at<bool>(3);
/// A value of the system's tick counter, in ms, which control software renews during a call.
inline constexpr auto QVPKEY_ORIM_TDNoiseReduction_CommAudioBgEnable = kTdNoiseReductionKeys.at<uint32_t>(4);
/// On: the audio is only delayed, which is how speech recognition wants it.
inline constexpr auto QVPKEY_ORIM_TDNoiseReduction_SpeechDetectEnable = kTdNoiseReductionKeys.at<bool>(5);

inline constexpr KeyFamily kAutoMuteKeys{"{F1C3264E-5265-442E-B036-1D78BDA417E3}"};
inline constexpr auto PKEY_QV_VADAutoMute_Enable = kAutoMuteKeys.at<bool>(0);
/// 0 to 2: how far the threshold lies above the noise floor, in threshold mode 2.
inline constexpr auto PKEY_QV_VADAutoMute_MuteOnSense = kAutoMuteKeys.at<float>(1);
/// 0.1 to 10: seconds below the threshold before muting.
inline constexpr auto PKEY_QV_VADAutoMute_MuteOnDelay = kAutoMuteKeys.at<float>(2);
/// 0 calibration, 1 preset table, 2 noise floor plus offset, 3 adaptive, 4 fixed level.
inline constexpr auto PKEY_QV_VADAutoMute_ThresholdMode = kAutoMuteKeys.at<float>(3);
/// The three indices into the preset table: 0 to 2, 0 to 2 and 0 to 3.
inline constexpr auto PKEY_QV_VADAutoMute_PresetVoice = kAutoMuteKeys.at<float>(4);
inline constexpr auto PKEY_QV_VADAutoMute_PresetEnvironment = kAutoMuteKeys.at<float>(5);
inline constexpr auto PKEY_QV_VADAutoMute_PresetMicrophone = kAutoMuteKeys.at<float>(6);
/// 0 to 2: the threshold of mode 4.
inline constexpr auto PKEY_QV_VADAutoMute_MuteOnPresetLevel = kAutoMuteKeys.at<float>(7);
/// Holds "QVVAD;" while control software offers a section for the voice-activity status.
inline constexpr Key<std::wstring> PKEY_QV_VADAutoMute_1{"{88E7EBA5-0AEC-4393-8411-8C6B68E2C646}", 0};

inline constexpr KeyFamily PKEY_QV_KeyClickNS_1{"{12B39882-AD9C-4616-9840-38BEB5399066}"};
inline constexpr auto kKeyClickEnableKey = PKEY_QV_KeyClickNS_1.at<bool>(0);
/// 0.5 to 4: the linear output gain.
inline constexpr auto kKeyClickGainKey = PKEY_QV_KeyClickNS_1.at<float>(1);

inline constexpr KeyFamily PKEY_QV_MicSigCondition_1{"{4DF3CD79-14DD-4421-84A0-89C263457EBE}"};
inline constexpr auto kMicConditionEnableKey = PKEY_QV_MicSigCondition_1.at<bool>(0);
/// The corners of two high-passes, 0 to 100 and 0 to 1000 Hz; 0 is none.
inline constexpr auto kMicConditionHighPass1Key = PKEY_QV_MicSigCondition_1.at<float>(1);
inline constexpr auto kMicConditionHighPass2Key = PKEY_QV_MicSigCondition_1.at<float>(2);
/// The corner of the low-pass, 1000 to 8000 Hz; 7500 and above is none.
inline constexpr auto kMicConditionLowPassKey = PKEY_QV_MicSigCondition_1.at<float>(3);
/// -5 to 5 dB each.
inline constexpr auto kMicConditionLeftGainKey = PKEY_QV_MicSigCondition_1.at<float>(4);
inline constexpr auto kMicConditionRightGainKey = PKEY_QV_MicSigCondition_1.at<float>(5);
/// 0 to 1; above 0, the right microphone's gain is matched to the left one's level.
inline constexpr auto kMicConditionCalibrateKey = PKEY_QV_MicSigCondition_1.at<float>(6);

/// The switch of the DC-offset removal.
inline constexpr Key<bool> PKEY_QV_DCOffsetRemoval_1{"{5FF1918B-5C1E-4633-8BF5-D28F47F75CD5}", 0};

inline constexpr KeyFamily PKEY_QV_MicBoost_1{"{B59E70A1-D8FF-4354-B1B0-FD3621E9A71F}"};
inline constexpr auto kMicBoostEnableKey = PKEY_QV_MicBoost_1.at<bool>(0);
/// In hundredths of a decibel; -10000 and below mutes.
inline constexpr auto kMicBoostLevelKey = PKEY_QV_MicBoost_1.at<int32_t>(1);

}  // namespace qvapo
