#pragma once

// The settings of the equalisers, levellers and limiters.

#include "Module/Keys/Key.h"

namespace qvapo {

/// Switches the graphic equaliser on.
inline constexpr Key<bool> QVPKEY_ORIM_GraphicEQ_Enable{"{9A9D0CB2-4DC9-494C-8210-9848AE1AA629}", 0};

/// Whether the band split and the band combine are listed as effects; they run either way.
inline constexpr Key<bool> QVPKEY_ORIM_BandSplit_Enable{"{81671892-4394-4C89-B7EC-6D2DE7A785A2}", 0};
inline constexpr Key<bool> QVPKEY_ORIM_BandCombine_Enable{"{CD87F3F6-59CF-4816-BC05-29A21807EE07}", 0};

/// Switches the multiband equaliser on.
inline constexpr Key<bool> QVPKEY_EQ_Enable{"{88C9F941-61B6-4179-8F24-9604EB7F56B7}", 0};

/// Switches the speaker equaliser on.
inline constexpr Key<bool> PKEY_QV_SpeakerEQ_1{"{42F4281E-8326-4006-B8FF-15F02E969077}", 0};

/// Switches the speaker calibrator on.
inline constexpr Key<bool> QVPKEY_ORIM_Calibrator_Enable{"{21B6B5D1-65E0-4BC7-BE30-494CBB7DE332}", 0};

/// Switches the streaming dynamic restoration on.
inline constexpr Key<bool> QVPKEY_Vantrix_Enable{"{7C060DBC-BE6F-45A5-86B5-109F4400634C}", 0};

/// Switches the core-based dynamic restoration on.
inline constexpr Key<bool> QVPKEY_ORIM_Vantrix_Enable{"{3CD83C04-868F-4F08-8D75-B4625FFE3B31}", 0};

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

}  // namespace qvapo
