#pragma once

#include <memory>

#include "Platform/Windows.h"

namespace qvapo {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

/// An owned event or file mapping.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace qvapo
