#pragma once

// The settings of bass management, upmixing and virtualisation.

#include "Module/Keys/Key.h"

namespace qvapo {

/// The master switch of the core-based bass management.
inline constexpr Key<bool> PKEY_QV_EndpointBass{"{0519A199-4BC2-4379-8ED8-3D4B26BDD5DB}", 0};

/// Its two halves on their own: the management, and the virtual bass.
inline constexpr Key<bool> PKEY_QV_BassMgmt_1{"{D3DCF273-CF72-40C5-A1AB-A7785A849EA8}", 0};
inline constexpr Key<bool> PKEY_QV_BassMgmt_3{"{F67CF426-F8CB-4A40-BDAC-580802E3E193}", 0};

/// Its crossover in Hz.
inline constexpr Key<float> PKEY_QV_BassMgmt_2{"{836D3BC0-7C99-4E38-990F-68775ABC8335}", 0};

/// Has it send bass to the LFE speaker at full level, without headroom.
inline constexpr Key<bool> PKEY_QV_BassMgmt_4{"{3414179D-69EE-4A36-809C-CD30148F7718}", 0};

/// The level of its virtual bass, in percent.
inline constexpr Key<float> PKEY_QV_BassMgmt_5{"{DD527E35-21A5-4CA6-AB90-8AD464FB55E3}", 0};

/// The frequency of its virtual bass in Hz (r4), by speaker mode; also the crossover under the master switch.
inline constexpr KeyFamily PKEY_QV_BassMgmt_8{"{3F23DBC5-12D1-4D62-89ED-BC458337E0FC}"};

/// The paths of the stereo enhancement's three parameter files. Read once, at initialisation.
inline constexpr KeyFamily PKEY_QV_StereoEnhance_1{"{1B54ED57-807C-47A9-9658-EFEF2C383DA9}"};

/// Stereo enhancement: 0 switch (bool); 1 treble, 2 binaural and 3 original level (r4, 0 to 1).
inline constexpr KeyFamily PKEY_QV_StereoEnhance_2{"{E983F57C-39FE-45AE-B95A-9B6D4B949E68}"};

/// Bass redirection: 0 switch (bool), 1 crossover in Hz (ui4), 2 level in 1/100 dB (i4).
inline constexpr KeyFamily PKEY_QV_BassManagement_1{"{D894C4D0-ACB9-4CA6-BF1D-70429B16394D}"};

/// Switches the matrix surround encoder on.
inline constexpr Key<bool> PKEY_QV_MatrixEncoder_1{"{7371A109-4E2F-454E-9050-98083E741B33}", 0};

/// Registered by the matrix encoder, without effect.
inline constexpr Key<bool> PKEY_QV_MatrixEncoder_2{"{1B8726F2-1FEB-42AF-8641-3D1C904696E2}", 0};

/// 2 hands the stream to the external upmixer. Read once, at initialisation.
inline constexpr Key<uint32_t> PKEY_QV_DTSNeoPC_1{"{D04E05A6-594B-4FB6-A80D-01AF5EED7D1D}", 0x30000};

/// The generation of the chain's upmixer: 0 (none), 1 or 3. The property manager answers it.
inline constexpr Key<uint32_t> PKEY_QV_Tavon_1{"{F0ED9604-DA5B-4447-94F0-D6E22922A92E}", 0};

/// Upmixing to headphones, stereo speakers and more speakers: 0-2 switches (bool), 3-5 mixes (i4).
inline constexpr KeyFamily PKEY_QV_Tavon_2{"{6FBE372C-62AC-400D-BD39-DE6C5376ECA5}"};

/// Stereo duplication to the rear speakers: 0 switch (bool), 1 mix (i4).
inline constexpr KeyFamily PKEY_QV_Tavon_3{"{3EF5290A-EE77-4DEA-919E-CCCDF7625E21}"};

/// A speaker mask that, unless 0, the surround modules take in place of the endpoint's. Read once.
inline constexpr Key<uint32_t> PKEY_QV_SurroundHeadphone{"{55B9923B-DD06-4605-9EF7-217AC8BAFD1B}", 0};

/// Speaker fill: 0 switch (bool), 1 level in percent (i4).
inline constexpr KeyFamily PKEY_QV_StereoSurround_1{"{FB28B0C2-9FED-4CAD-94BE-23F07128E6F4}"};

/// Bass boost: 0 switch (bool), 1 gain in 1/100 dB (i4), 2 crossover in Hz (ui4).
inline constexpr KeyFamily PKEY_QV_Tavon_4{"{CEA7DAB2-7E38-4BB6-B32D-ED366A966BF2}"};

/// The settings for games: 0 selects them (bool); 3-D surround's switch 1 (bool) and 2-3 (r4); the graphic
/// equaliser's switch 4 (bool), preamp 5 and gains 10-19 in dB (r4).
inline constexpr KeyFamily PKEY_QV_Spatial{"{156AC5B7-384A-4B15-A3A4-79350563FC88}"};

/// Switches 3-D surround on.
inline constexpr Key<bool> PKEY_QV_Tavon3D_4{"{5B4777A4-8AD4-4D34-893A-DF34DA0E56CA}", 0};

/// The level of 3-D surround, 0 to 1.
inline constexpr Key<float> PKEY_QV_Tavon3D_6{"{A5A78EA4-C156-4DB7-85AA-81CFF1C3F192}", 0};

/// A switch that the 3-D surround module keeps but no core takes.
inline constexpr Key<bool> PKEY_QV_Tavon3D_5{"{1E52C124-B5A6-49E1-973F-992466FE2294}", 0};

/// Switches volume levelling on, in the 3-D surround module and in the core-based leveller.
inline constexpr Key<bool> PKEY_QV_Tavon3D_7{"{9AD782D7-F46E-465C-8DF5-3CDA75424987}", 0};

/// For both of these: the strength of levelling, 0 to 1, and its variant: 0 plain, 1 loud, 2 quiet.
inline constexpr Key<float> PKEY_QV_Tavon3D_9{"{80B0C7BB-0989-434E-AF5B-FB9020F471B3}", 0};
inline constexpr Key<float> PKEY_QV_Tavon3D_1{"{E6EC3743-DDD2-4817-8466-B433761DCF9D}", 0};

/// Two levelling offsets, which the modules keep but no core takes.
inline constexpr Key<float> PKEY_QV_Tavon3D_2{"{402F0D82-62CA-4F34-AAAB-11CC33192BC7}", 0};
inline constexpr Key<float> PKEY_QV_Tavon3D_3{"{D0A3B741-4F76-43DC-AB0E-9FF19BF67E15}", 0};

/// Switches the 3-D surround module's centre emphasis on.
inline constexpr Key<bool> PKEY_QV_Tavon3D_8{"{EA3137F9-BE10-4EAA-8FCE-A36988BCA7DD}", 0};

/// The amount of centre emphasis, 0 to 1.
inline constexpr Key<float> PKEY_QV_Tavon3D_10{"{A79717E9-81CF-4272-ADC6-D12B69B389A0}", 0};

}  // namespace qvapo
