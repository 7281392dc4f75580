#pragma once

// The settings of the reverb, the voice effects and the vocal suppressor.

#include "Module/Keys/SpatialKeys.h"

namespace qvapo {

/// The reverb's parameters; 0 is its switch (bool).
inline constexpr KeyFamily PKEY_QV_Reverb_1{"{90B7F7E6-7DA2-4564-9858-91957A70B552}"};
inline constexpr auto kReverbEnableKey = PKEY_QV_Reverb_1.at<bool>(0);
/// The level at which the reverb is added, in millibels.
inline constexpr auto kReverbLevelKey = PKEY_QV_Reverb_1.at<int32_t>(1);

/// The reverb's room. Levels are in millibels, times in seconds and references in Hz.
inline constexpr KeyFamily PKEY_QV_Reverb_2{"{C90924E4-C3D3-49A4-8C1C-C0BBACB018B3}"};
inline constexpr auto kReverbEnvironmentKey = PKEY_QV_Reverb_2.at<uint32_t>(0);
inline constexpr auto kReverbSizeKey = PKEY_QV_Reverb_2.at<float>(1);
inline constexpr auto kReverbDiffusionKey = PKEY_QV_Reverb_2.at<float>(2);
/// The level of all that enters the room, and against that the levels at the two references.
inline constexpr auto kReverbRoomLevelKey = PKEY_QV_Reverb_2.at<int32_t>(3);
inline constexpr auto kReverbRoomHighLevelKey = PKEY_QV_Reverb_2.at<int32_t>(4);
inline constexpr auto kReverbRoomLowLevelKey = PKEY_QV_Reverb_2.at<int32_t>(5);
/// The time in which the reverb falls by 60 dB, and its factors for treble and bass.
inline constexpr auto kReverbDecayKey = PKEY_QV_Reverb_2.at<float>(6);
inline constexpr auto kReverbHighDecayRatioKey = PKEY_QV_Reverb_2.at<float>(7);
inline constexpr auto kReverbLowDecayRatioKey = PKEY_QV_Reverb_2.at<float>(8);
/// The early reflections, and the late reverb after them. A pan is a direction: right, up, ahead.
inline constexpr auto kReverbReflectionsLevelKey = PKEY_QV_Reverb_2.at<int32_t>(9);
inline constexpr auto kReverbReflectionsDelayKey = PKEY_QV_Reverb_2.at<float>(10);
inline constexpr auto kReverbReflectionsPanKey = PKEY_QV_Reverb_2.at<std::vector<float>>(11);
inline constexpr auto kReverbLateLevelKey = PKEY_QV_Reverb_2.at<int32_t>(12);
inline constexpr auto kReverbLateDelayKey = PKEY_QV_Reverb_2.at<float>(13);
inline constexpr auto kReverbLatePanKey = PKEY_QV_Reverb_2.at<std::vector<float>>(14);
/// An echo and a vibrato in the late reverb: the period and the depth of each.
inline constexpr auto kReverbEchoTimeKey = PKEY_QV_Reverb_2.at<float>(15);
inline constexpr auto kReverbEchoDepthKey = PKEY_QV_Reverb_2.at<float>(16);
inline constexpr auto kReverbModulationTimeKey = PKEY_QV_Reverb_2.at<float>(17);
inline constexpr auto kReverbModulationDepthKey = PKEY_QV_Reverb_2.at<float>(18);
/// What the air does to the treble, in millibels a metre.
inline constexpr auto kReverbAbsorptionKey = PKEY_QV_Reverb_2.at<float>(19);
inline constexpr auto kReverbHighReferenceKey = PKEY_QV_Reverb_2.at<float>(20);
inline constexpr auto kReverbLowReferenceKey = PKEY_QV_Reverb_2.at<float>(21);
inline constexpr auto kReverbUnusedKey = PKEY_QV_Reverb_2.at<float>(22);
/// Bit 0x20 lets the absorption limit the treble's decay time.
inline constexpr auto kReverbFlagsKey = PKEY_QV_Reverb_2.at<uint32_t>(23);

/// The reverb's switch in the game set, which counts while that set is selected.
inline constexpr auto kReverbGameEnableKey = PKEY_QV_Spatial.at<bool>(20);

/// The pitch shifter's parameters; 99 is its switch (bool).
inline constexpr KeyFamily PKEY_QV_PitchShift_1{"{12C98F26-05CD-458C-829E-219E482FAD8E}"};
inline constexpr auto kVoiceEnableKey = PKEY_QV_PitchShift_1.at<bool>(99);
/// Where the three natural formants go, in Hz.
inline constexpr auto kVoiceFormant1Key = PKEY_QV_PitchShift_1.at<float>(0);
inline constexpr auto kVoiceFormant2Key = PKEY_QV_PitchShift_1.at<float>(1);
inline constexpr auto kVoiceFormant3Key = PKEY_QV_PitchShift_1.at<float>(2);
/// What the pitch is multiplied by, and what the frequencies of the spectral envelope are divided by.
inline constexpr auto kVoicePitchFactorKey = PKEY_QV_PitchShift_1.at<float>(3);
inline constexpr auto kVoiceEnvelopeFactorKey = PKEY_QV_PitchShift_1.at<float>(4);
/// What the pitch's distance from its average is multiplied by.
inline constexpr auto kVoiceVariabilityKey = PKEY_QV_PitchShift_1.at<float>(5);
/// A fast and a slow swing of the pitch, as fractions of it.
inline constexpr auto kVoiceQuiverDepthKey = PKEY_QV_PitchShift_1.at<float>(6);
inline constexpr auto kVoiceContourDepthKey = PKEY_QV_PitchShift_1.at<float>(7);

/// The vocal suppressor's switch, and from 1 on its parameters (float) as vocal_suppressor_param numbers
/// them.
inline constexpr KeyFamily PKEY_QV_VocalSuppressor{"{1EE40950-A46C-45EB-A50C-F1FD995C0166}"};
inline constexpr auto kVocalSuppressorEnableKey = PKEY_QV_VocalSuppressor.at<bool>(0);

/// A switch that no module reads; it only brings in the look-ahead limiter.
inline constexpr Key<bool> PKEY_QV_PropMgr99{"{5FA7CE37-243F-417B-B503-AF4633DA5799}", 99};

}  // namespace qvapo
