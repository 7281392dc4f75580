#pragma once

#include "Platform/Windows.h"

namespace qvapo {

/// Shows a text in the debugger's output. Linux has no such thing.
inline void writeToDebugger([[maybe_unused]] const char* text) {
#ifdef _WIN32
    OutputDebugStringA(text);
#endif
}

}  // namespace qvapo
