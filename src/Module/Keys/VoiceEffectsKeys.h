#pragma once

// The settings of the reverb, the voice effects and the vocal suppressor.

#include "Module/Keys/Key.h"

namespace qvapo {

/// The reverb's parameters; 0 is its switch (bool).
inline constexpr KeyFamily PKEY_QV_Reverb_1{"{90B7F7E6-7DA2-4564-9858-91957A70B552}"};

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
