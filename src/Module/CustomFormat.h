#pragma once

#include "Platform/Audio.h"

namespace qvapo {

/// An output format that a module adds to those of the endpoint.
struct CustomFormat {
    WAVEFORMATEXTENSIBLE format;
    const wchar_t* displayName;  ///< stays the module's
};

}  // namespace qvapo
