#pragma once

// Keys of the format, utility and diagnostic modules.

#include "Module/Keys/Key.h"

namespace qvapo {

/// Switches the left-right swap on, and the test mix with it.
inline constexpr Key<bool> PKEY_QV_SwapTestmix{"{7F06293B-0BF6-4F46-8B63-072E15C6375E}", 0};

/// Which external encoder makes the AC-3 stream: 1 DTS Interactive, 2 Dolby Digital Live. Read once, at
/// initialisation; without it the encoder module offers no AC-3 format.
inline constexpr Key<uint32_t> PKEY_QV_EncoderType{"{D04E05A6-594B-4FB6-A80D-01AF5EED7D1D}", 2};

}  // namespace qvapo
