#pragma once

// Keys that the container and modules of every family share.

#include "Module/Keys/Key.h"

namespace qvapo {

/// Either of these makes the container bypass its chain while the two formats are equal.
inline constexpr Key<bool> PKEY_QV_DirectMode{"{F3EAF467-52BD-4853-BAA0-82D23A8759F5}", 0};
inline constexpr Key<bool> PKEY_QV_Havra_DirectMode{"{F3EAF467-52BD-4853-BAA0-82D23A8759F5}", 1};

/// The highest level of message that a container logs.
inline constexpr Key<uint32_t> PKEY_QV_LogLevel{"{1DEFD231-1148-4A9C-9585-F3252DFE905E}", 0};
/// The level at which every line is reported to the audio engine.
inline constexpr Key<uint32_t> PKEY_QV_LogMode{"{1DEFD231-1148-4A9C-9585-F3252DFE905E}", 1};

/// What the listener hears the stream through: one of the three modes below.
inline constexpr Key<uint32_t> QVPKEY_ORIM_Speaker_Mode{"{59FBB5C6-4C98-4741-ADC0-40ABB474A963}", 0};
inline constexpr uint32_t kSpeakerModeAsStream = 0;
inline constexpr uint32_t kSpeakerModeStereo = 1;
inline constexpr uint32_t kSpeakerModeHeadphones = 2;

/// Off: the band-domain modules pass streams above 48 kHz unchanged. Read once, at initialisation.
inline constexpr Key<bool> QVPKEY_High_Band_Process_Enabled{"{DBD7BD1B-AF04-4960-A346-14E5B58222C2}", 0};

/// The headphone switch of the surround modules; the front-pair-only switch of bass and limiter.
inline constexpr Key<bool> PKEY_QV_SharedEnable{"{E8D2D16C-A666-44A0-BB77-3051F7384D22}", 0};

/// The tuning file that the speaker equaliser, bass management and stereo enhancement share.
inline constexpr Key<std::wstring> PKEY_QV_SharedTuning{"{FF8128D6-0F9F-4179-9DD2-47F25891A70B}", 0};

/// The endpoint's own speaker masks: the speakers that are there, and those that reproduce bass.
inline constexpr Key<uint32_t> kPhysicalSpeakersKey{"{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}", 3};
inline constexpr Key<uint32_t> kFullRangeSpeakersKey{"{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}", 6};

}  // namespace qvapo
