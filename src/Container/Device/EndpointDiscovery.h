#pragma once

// Finding endpoints among those of the system. Nothing is kept between calls.

#include <string_view>

#include "Container/Identifiers.h"
#include "Platform/Audio.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// Finds the first active endpoint of this form factor and data flow on this hardware; E_FAIL if there
/// is none. If it has a feature mask, that replaces `featureMask`. The caller has initialised COM.
HRESULT FindEndpointFeatureMask(const HardwareInfo& hardware, EndpointFormFactor formFactor,
                                EDataFlow dataFlow, uint64_t& featureMask);

/// The connector of the adapter that an endpoint is plugged into; null if it is no part of a topology.
HRESULT GetAdapterPart(IMMDevice* endpoint, ComPtr<IPart>& part);

/// The id of the first active endpoint with exactly this device path, for the caller to free; E_FAIL if
/// there is none.
HRESULT FindEndpointIdByDevicePath(IMMDeviceEnumerator* enumerator, std::wstring_view path, LPWSTR* id);

/// The data flow of the endpoint with this id; eRender if it cannot be read. Initialises COM for itself.
EDataFlow GetEndpointDataFlow(LPCWSTR endpointId);

}  // namespace qvapo
