#pragma once

// The settings of the equalisers, levellers and limiters.

#include "Module/Keys/Key.h"

namespace qvapo {

/// Switches the graphic equaliser on.
inline constexpr Key<bool> QVPKEY_ORIM_GraphicEQ_Enable{"{9A9D0CB2-4DC9-494C-8210-9848AE1AA629}", 0};

/// Its preamp in dB; and with the band, 0 to 9, as the id: gain in dB, centre and width in Hz (r4).
inline constexpr Key<float> QVPKEY_ORIM_GraphicEQ_PreampGain{"{DDCF8D90-DE27-4DE4-AF57-088B8AD78FDF}", 0};
inline constexpr KeyFamily QVPKEY_ORIM_GraphicEQ_Gain{"{2B88C76D-D07C-4E97-8922-1BAC9F6D5935}"};
inline constexpr KeyFamily QVPKEY_ORIM_GraphicEQ_CenterFreq{"{D24674DF-40D7-4442-8E9E-096594514CAC}"};
inline constexpr KeyFamily QVPKEY_ORIM_GraphicEQ_Bandwidth{"{02939409-6AE1-42DD-862B-209DEB053FF4}"};

/// The preset graphic equaliser's switch (bool) and preamp (r4): id 0 at 44.1 and 48 kHz, 1 at 16 kHz.
inline constexpr KeyFamily PKEY_QV_GraphicEQ_6{"{E919205C-820E-45C4-A0A6-18667765F245}"};
inline constexpr KeyFamily PKEY_QV_GraphicEQ_7{"{94EF9316-F94F-48EC-8DCD-C8659FF206EF}"};

/// Its gains, centres and widths at 44.1 and 48 kHz, by band (r4).
inline constexpr KeyFamily PKEY_QV_GraphicEQ_8{"{38677EC5-2827-4336-8FB4-EE48C6C45D88}"};
inline constexpr KeyFamily PKEY_QV_GraphicEQ_10{"{31EAEEDA-FFAD-4FC4-B538-B5710503D9B4}"};
inline constexpr KeyFamily PKEY_QV_GraphicEQ_12{"{F9625540-8178-447A-B35A-FC06832D6550}"};

/// The same at 16 kHz.
inline constexpr KeyFamily PKEY_QV_GraphicEQ_9{"{67CBFAEE-D39A-4F99-B98A-D12DD80EDC68}"};
inline constexpr KeyFamily PKEY_QV_GraphicEQ_11{"{27EFD014-AD8F-484B-B448-024B66B66CAA}"};
inline constexpr KeyFamily PKEY_QV_GraphicEQ_13{"{AE098A45-6DA7-4DC7-9612-C063CCAEB124}"};

/// The path of its tuning file. Read at initialisation.
inline constexpr Key<std::wstring> PKEY_QV_GraphicEQ_14{"{065BBA2B-E154-447E-9D3C-07BD40605655}", 0};

/// The parametric equaliser's switch and preamp in dB; by band, gain in dB, centre and width in Hz (r4).
inline constexpr Key<bool> QVPKEY_ORIM_ParametricEQ_Enable{"{9CF37CB9-3A99-48E1-8CD9-43FC06A817C9}", 0};
inline constexpr Key<float> QVPKEY_ORIM_ParametricEQ_PreampGain{"{ABD48477-01EE-4515-BE95-F28225A8435C}", 0};
inline constexpr KeyFamily QVPKEY_ORIM_ParametricEQ_Gain{"{D2296EF7-82A8-48D0-8A45-EC93D5D46062}"};
inline constexpr KeyFamily QVPKEY_ORIM_ParametricEQ_CenterFreq{"{2C0E5A73-072E-456E-9830-6829C8CCC7F0}"};
inline constexpr KeyFamily QVPKEY_ORIM_ParametricEQ_Bandwidth{"{04622400-D1B7-4869-8568-A93F53ED3E3D}"};

/// The per-ear equaliser's switch and preamp in dB, and its gains in dB (r4): 0-9 left, 10-19 right.
inline constexpr Key<bool> QVPKEY_ORIM_ChannelGraphicEQ_Enable{"{56E19907-9D21-4C3B-BD15-7167036E0234}", 0};
inline constexpr Key<float> QVPKEY_ORIM_ChannelGraphicEQ_PreampGain{"{ED8B5058-39E6-4F53-A779-804F7FB8C07E}",
                                                                    0};
inline constexpr KeyFamily QVPKEY_ORIM_ChannelGraphicEQ_Gain{"{A36F9B09-4106-47BF-87D2-FDF98470CF07}"};

/// Whether the band split and the band combine are listed as effects; they run either way.
inline constexpr Key<bool> QVPKEY_ORIM_BandSplit_Enable{"{81671892-4394-4C89-B7EC-6D2DE7A785A2}", 0};
inline constexpr Key<bool> QVPKEY_ORIM_BandCombine_Enable{"{CD87F3F6-59CF-4816-BC05-29A21807EE07}", 0};

/// Switches the multiband equaliser on.
inline constexpr Key<bool> QVPKEY_EQ_Enable{"{88C9F941-61B6-4179-8F24-9604EB7F56B7}", 0};

/// Its preamplification, in hundredths of a dB.
inline constexpr Key<int32_t> PKEY_QV_MultiBandEQ_1{QVPKEY_EQ_Enable.fmtid, 1};

/// The levels of its ten bands from 31 Hz up, as int32_t hundredths of a dB.
inline constexpr KeyFamily QVPKEY_EQ_BandLevel{"{88C9F941-61B6-4179-8F24-9604EB7F56B7}"};
inline constexpr DWORD kFirstBandLevelId = 100;

/// Switches the speaker equaliser on.
inline constexpr Key<bool> PKEY_QV_SpeakerEQ_1{"{42F4281E-8326-4006-B8FF-15F02E969077}", 0};

/// Switches the speaker calibrator on.
inline constexpr Key<bool> QVPKEY_ORIM_Calibrator_Enable{"{21B6B5D1-65E0-4BC7-BE30-494CBB7DE332}", 0};

/// The calibrator's centre filter, master level in dB, mute, and output trim in dB.
inline constexpr Key<bool> PKEY_QV_Calibrator_2{"{C6450CEA-A83D-461C-8D23-D1E27D9405D0}", 0};
inline constexpr Key<float> PKEY_QV_Calibrator_3{"{FD43BF0A-B248-49D7-AE7F-4CB8107B0F4E}", 0};
inline constexpr Key<bool> PKEY_QV_Calibrator_4{"{3397D160-057C-485A-A9C0-418AD6E209A9}", 0};
inline constexpr Key<float> PKEY_QV_Calibrator_5{"{7220943D-A13A-4828-80F7-8E4247F8B26E}", 0};

/// By channel position: the trim (float, dB), inverted polarity (bool) and the delay (float, seconds).
inline constexpr KeyFamily PKEY_QV_Calibrator_6{"{9066B02C-3BA5-4379-B47D-86E5F46CB59C}"};
inline constexpr KeyFamily PKEY_QV_Calibrator_7{"{AB8E88F9-F3F4-4C99-B416-02AFE2929B3A}"};
inline constexpr KeyFamily PKEY_QV_Calibrator_8{"{458522E9-5269-4416-BD8E-B1948ED55ED7}"};

/// Switches the streaming dynamic restoration on.
inline constexpr Key<bool> QVPKEY_Vantrix_Enable{"{7C060DBC-BE6F-45A5-86B5-109F4400634C}", 0};

/// Its strength in percent, and the ceiling on that, which is read at initialisation.
inline constexpr Key<int32_t> QVPKEY_Vantrix_Strength{QVPKEY_Vantrix_Enable.fmtid, 1};
inline constexpr Key<int32_t> QVPKEY_Vantrix_MaxStrength{QVPKEY_Vantrix_Enable.fmtid, 2};

/// Switches the core-based dynamic restoration on.
inline constexpr Key<bool> QVPKEY_ORIM_Vantrix_Enable{"{3CD83C04-868F-4F08-8D75-B4625FFE3B31}", 0};

/// Its strength from 0 to 1, and its output level in dB.
inline constexpr Key<float> QVPKEY_ORIM_Vantrix_Strength{"{0F03F0BB-72C7-4EC1-8422-7B8D7410694A}", 0};
inline constexpr Key<float> QVPKEY_ORIM_Vantrix_Level{"{3C663165-48FC-41D8-8120-81CB0B12B230}", 0};

/// Switches the AGC volume leveller on.
inline constexpr Key<bool> QVPKEY_Dunor_Enable{"{0F12A9A5-3E81-4BAD-A0EC-700CE2343711}", 0};

/// Switches the peak limiter on.
inline constexpr Key<bool> QVPKEY_ORIM_Limiter_Enable{"{CF2AD3D5-14E2-4AE2-9999-20B49DC8F077}", 0};

/// The seconds after each lock for which the peak limiter works; 0 is always. Read at initialisation.
inline constexpr Key<float> PKEY_QV_OrimLimiter_2{"{F1F542E6-C4E9-41A6-A999-5F09FEA74433}", 0};

/// The look-ahead limiter's switch. No store holds it: the property manager answers whether any effect
/// of its two enable groups is on.
inline constexpr Key<bool> QVPKEY_Limiter_Enable{"{95CDD70D-8D6C-4ED5-8873-D7AB1ED0FCF4}", 0};
inline constexpr Key<bool> kEnableGroup1Key{QVPKEY_Limiter_Enable.fmtid, 1};
inline constexpr Key<bool> kEnableGroup2Key{QVPKEY_Limiter_Enable.fmtid, 2};

/// The tuning files of the speaker equaliser and of bass management, by speaker mode.
inline constexpr KeyFamily QVPKEY_ORIM_SpeakerEQ_TuningFile{"{F7E70860-8EB1-4C6A-B2E1-1033B409FF5D}"};

}  // namespace qvapo
