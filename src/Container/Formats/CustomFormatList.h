#pragma once

#include <vector>

#include "Container/Chain/Negotiation.h"
#include "Module/CustomFormat.h"
#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// The special output formats that a chain's modules offer, as of the engine's latest request for their
/// number. Configuration threads only.
class CustomFormatList {
public:
    HRESULT gather(Modules modules, UINT* count);
    HRESULT format(UINT index, IAudioMediaType** format) const;
    HRESULT displayName(UINT index, LPWSTR* text) const;

private:
    std::vector<CustomFormat> formats_;
};

}  // namespace qvapo
