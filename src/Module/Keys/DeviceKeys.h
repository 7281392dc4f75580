#pragma once

// The endpoint properties that say which device a container serves and how it starts its streams.

#include "Module/Keys/Key.h"

namespace qvapo {

/// The kernel-streaming device-interface path of the endpoint's adapter.
inline constexpr Key<std::wstring> PKEY_Endpoint_DevicePath{"{233164C8-1B2C-4C7D-BC68-B671687A2567}", 1};

/// The adapter's device-instance string.
inline constexpr Key<std::wstring> PKEY_Endpoint_DeviceInstance{"{B3F8FA53-0004-438E-9003-51A46E139BFC}", 2};

/// The endpoint's EndpointFormFactor.
inline constexpr Key<uint32_t> kFormFactorKey{"{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}", 0};

/// The variant of a product's chains, set by the driver package.
inline constexpr Key<uint32_t> PKEY_QV_ConfigID{"{3C6DB426-ECFF-4E5C-B141-1A8DD906C3EC}", 0};

/// Each set bit removes an effect from the endpoint's chains.
inline constexpr Key<uint32_t> PKEY_QV_FeatureMask{"{EB2FF3AE-3ED4-4F61-BFE4-4553708A402E}", 0};

/// How often a kind of container has been initialised on the device; the property id is the kind.
inline constexpr KeyFamily PKEY_QV_ContainerSlot{"{478A1611-8C60-48AD-9AE3-1A550853DB37}"};

/// After a lock, the milliseconds over which GFX, MFX and EFX fade from the dry to the processed signal.
inline constexpr Key<uint32_t> PKEY_QV_CrossfadeTimeMs{"{DD00ADB4-CC3B-45DA-B49D-DE39F7416780}", 0};

/// After a lock, the milliseconds for which the output stays silent.
inline constexpr Key<uint32_t> PKEY_QV_SecondTimeMs{"{54889EB3-F0FA-48D1-84E9-38238C0C5AD2}", 0};

}  // namespace qvapo
