#pragma once

// Keys of the format, utility and diagnostic modules.

#include "Module/Keys/Key.h"

namespace qvapo {

/// Switches the left-right swap on, and the test mix with it.
inline constexpr Key<bool> PKEY_QV_SwapTestmix{"{7F06293B-0BF6-4F46-8B63-072E15C6375E}", 0};

/// Switches the band-limiting low-pass on.
inline constexpr Key<bool> PKEY_QV_GossettSmithSRC_1{"{1A07C7F6-4166-4834-9B5A-0CA6969B294B}", 0};

/// Replaces the stream by a wave file, and that file's path. The path is read once, at initialisation.
inline constexpr Key<bool> PKEY_QV_DataInject_1{"{3A907856-F69F-47BD-9576-41DF014968FF}", 0};
inline constexpr Key<std::wstring> kDataInjectPathKey{"{3A907856-F69F-47BD-9576-41DF014968FF}", 1};

/// Which external encoder makes the AC-3 stream: 1 DTS Interactive, 2 Dolby Digital Live. Read once, at
/// initialisation; without it the encoder module offers no AC-3 format.
inline constexpr Key<uint32_t> PKEY_QV_EncoderType{"{D04E05A6-594B-4FB6-A80D-01AF5EED7D1D}", 2};

}  // namespace qvapo
