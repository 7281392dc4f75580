#include "Platform/ReportFailure.h"

#include <cstdio>

namespace qvapo {

HRESULT reportFailure(HRESULT failure, [[maybe_unused]] std::source_location where) {
#ifdef _WIN32
    if (IsDebuggerPresent()) {
        char line[512];
        std::snprintf(line, sizeof line, "%s(%u): failed with 0x%08lX\n", where.file_name(), where.line(),
                      static_cast<unsigned long>(failure));
        OutputDebugStringA(line);
    }
#endif
    return failure;
}

}  // namespace qvapo
