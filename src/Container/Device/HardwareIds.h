#pragma once

#include <string_view>

#include "Container/Identifiers.h"

namespace qvapo {

/// Under this USB or PCI vendor id, the product id is the hardware identifier.
inline constexpr uint32_t kModelVendorId = 0xFFFE;

/// The product that a piece of hardware is; APOINFO_HW_UNKNOWN if it is none of ours. The containers
/// and control software both come here, so they agree on the chain of a device.
APOINFO_HW_IDENTIFIER hardwareIdOf(const HardwareInfo& hardware);

APOINFO_HW_IDENTIFIER hardwareIdOfPath(std::wstring_view devicePath);
APOINFO_HW_IDENTIFIER hardwareIdOfInstance(std::wstring_view deviceInstance);

}  // namespace qvapo
