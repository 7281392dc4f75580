#pragma once

#include "Platform/Windows.h"

namespace qvapo {

/// Tells an attached Windows debugger where a call failed, and returns the failure.
HRESULT reportFailure(HRESULT failure, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace qvapo
