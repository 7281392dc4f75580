#pragma once

#include <source_location>

#include "Platform/Windows.h"

namespace qvapo {

/// Tells an attached Windows debugger where a call failed, and returns the failure.
HRESULT reportFailure(HRESULT failure, std::source_location where = std::source_location::current());

}  // namespace qvapo
