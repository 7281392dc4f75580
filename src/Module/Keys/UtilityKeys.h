#pragma once

// Keys of the format, utility and diagnostic modules.

#include "Module/Keys/Key.h"

namespace qvapo {

/// Switches the left-right swap on, and the test mix with it.
inline constexpr Key<bool> PKEY_QV_SwapTestmix{"{7F06293B-0BF6-4F46-8B63-072E15C6375E}", 0};

}  // namespace qvapo
