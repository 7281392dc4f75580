#pragma once

// The settings of the microphone's effects.

#include "Module/Keys/Key.h"

namespace qvapo {

/// Microphone boost: 0 switch (bool), 1 gain in 1/100 dB (i4).
inline constexpr KeyFamily PKEY_QV_MicBoost_1{"{B59E70A1-D8FF-4354-B1B0-FD3621E9A71F}"};

}  // namespace qvapo
