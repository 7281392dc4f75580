#pragma once

// From an endpoint to the device triple that selects its chains. Nothing here fails: what cannot be
// read counts as unknown. Every pointer argument may be null.

#include <optional>

#include "Container/Identifiers.h"
#include "Platform/Audio.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// The triple of a container of this kind. The endpoint is the last of `devices`.
DeviceTriple IdentifyDevice(ContainerKind kind, IPropertyStore* endpointStore, IMMDeviceCollection* devices);

EndpointId FormFactorToEndpointId(uint32_t formFactor, uint32_t dataFlow);
EndpointId GetEndpointIdentifier(IPropertyStore* endpointStore, IMMDeviceCollection* devices);

/// The data flow of the last of `devices`; eRender if it cannot be read.
EDataFlow GetEndpointDataFlow(IMMDeviceCollection* devices);
std::optional<EDataFlow> dataFlowOf(IMMDevice* device);

/// The endpoint of a container: the last device of the collection that the engine gives it.
ComPtr<IMMDevice> lastDeviceOf(IMMDeviceCollection* devices);

/// The hardware that the endpoint's device path names.
std::optional<HardwareInfo> readHardwareInfo(IPropertyStore* endpointStore);

/// The endpoint's feature mask; 0, which removes nothing, if it has none.
uint64_t readFeatureMask(IPropertyStore* endpointStore);

}  // namespace qvapo
