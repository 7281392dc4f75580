#pragma once

// Keys of the echo canceller.

#include "Module/Keys/Key.h"

namespace qvapo {

/// The switch.
inline constexpr Key<bool> PKEY_QV_AEC_1{"{35F00393-1ADF-43CE-84CB-7A926AC012B6}", 0};
/// 0 to 11.66 ms, added to the next.
inline constexpr Key<float> PKEY_QV_AEC_2{"{C3DFF463-C723-43EF-AF15-A179BCD26C68}", 0};
/// 0 to 256 whole ms by which the reference is delayed. The delay search replaces it.
inline constexpr Key<float> PKEY_QV_AEC_3{"{389ADD8A-4D5A-4956-94B8-72A64969EA87}", 0};
/// 0.001 to 2: the speed of adaptation.
inline constexpr Key<float> PKEY_QV_AEC_4{"{C5E9808C-450B-4D7D-95BE-F94F21FE99D7}", 0};
/// 0 switches the post-filter off.
inline constexpr Key<float> PKEY_QV_AEC_5{"{A76E4E13-8DF0-4F52-95F3-C41E07A53875}", 0};
/// 0 to 60 dB: the post-filter's threshold.
inline constexpr Key<float> PKEY_QV_AEC_6{"{E88CE533-4051-498F-BAAD-5ECA85E7F49B}", 0};
/// The switch of the canceller's own noise suppression.
inline constexpr Key<bool> PKEY_QV_AEC_7{"{A2639F16-BF52-4098-B01D-9577A5C65204}", 0};
/// 0 to 2: its strength.
inline constexpr Key<float> PKEY_QV_AEC_8{"{4AB280CE-6E99-4FFE-9214-3C42FC32FD42}", 0};
/// 0 switches the tracking of a drifting delay off.
inline constexpr Key<float> PKEY_QV_AEC_9{"{AC602B7C-F9DE-4D2E-94FB-3B66F2CC4064}", 0};
/// 0 to 80 dB: the post-filter's greatest attenuation.
inline constexpr Key<float> PKEY_QV_AEC_10{"{9AAA4E2B-2ED1-4509-A1CD-4D564818598D}", 0};
/// 0 switches the broadband suppression of residual echo off.
inline constexpr Key<float> PKEY_QV_AEC_11{"{36C96DC0-AF4F-4955-8659-EFE772CB2DE8}", 0};

/// In ms. Both are read once, at initialisation.
inline constexpr KeyFamily PKEY_QV_AEC_12{"{F10BCC35-2149-4407-8E70-EEDA1DB6E8EC}"};
/// How much of the oldest queued reference is passed over.
inline constexpr auto kAecReadOffsetKey = PKEY_QV_AEC_12.at<float>(0);
/// How long the microphone is held back until the delay search knows better.
inline constexpr auto kAecCaptureDelayKey = PKEY_QV_AEC_12.at<float>(1);

/// The id of the render endpoint whose playback is the reference. Read once, at initialisation.
inline constexpr Key<std::wstring> PKEY_QV_AEC_13{"{BC21859D-6DAF-4946-B62B-156209E4FED4}", 0};

/// Ids 0 to 11 are floats that tune the control of the adaptation.
inline constexpr KeyFamily PKEY_QV_AEC_14{"{A76A30ED-9459-417D-9912-305D3A6388FD}"};
/// On: that tuning holds in every processing mode, and not only in the speech mode.
inline constexpr auto kAecUseTuningKey = PKEY_QV_AEC_14.at<bool>(12);

/// The delay search. All are read once, at initialisation.
inline constexpr KeyFamily PKEY_QV_AEC_15{"{66304228-CEE5-4212-B2C6-3940A0C5D750}"};
/// 1 is on.
inline constexpr auto kAecSearchKey = PKEY_QV_AEC_15.at<float>(0);
/// In ms; the microphone's window may not be the longer one.
inline constexpr auto kAecMicrophoneWindowKey = PKEY_QV_AEC_15.at<float>(1);
inline constexpr auto kAecReferenceWindowKey = PKEY_QV_AEC_15.at<float>(2);
/// Multiplies the step between the lags that are compared.
inline constexpr auto kAecLagStepKey = PKEY_QV_AEC_15.at<uint32_t>(3);
/// The samples that are correlated at each lag.
inline constexpr auto kAecCorrelationLengthKey = PKEY_QV_AEC_15.at<uint32_t>(4);

}  // namespace qvapo
