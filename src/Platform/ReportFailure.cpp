/*
 * Passes an error code through unchanged, so that a caller can report and return it in one
 * expression.
 */
#include "Platform/ReportFailure.h"

#include <cstdio>

namespace qvapo {

HRESULT reportFailure(HRESULT failure, [[maybe_unused]] const char* file, [[maybe_unused]] int line) {
#ifdef _WIN32
    if (IsDebuggerPresent()) {
        char text[512];
        // A long path is cut to fit, and the newline with it.
        std::snprintf(text, sizeof text, "%s(%d): failed with 0x%08lX\n", file, line,
                      static_cast<unsigned long>(failure));
        OutputDebugStringA(text);
    }
#endif
    return failure;
}

}  // namespace qvapo
