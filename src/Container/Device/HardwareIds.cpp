#include "Container/Device/HardwareIds.h"

#include "Container/Device/DevicePath.h"

namespace qvapo {
namespace {

APOINFO_HW_IDENTIFIER modelOf(uint32_t vendor, uint32_t product) {
    return vendor == kModelVendorId && product < APOINFO_APOINFO_HW_TOTAL
               ? static_cast<APOINFO_HW_IDENTIFIER>(product)
               : APOINFO_HW_UNKNOWN;
}

APOINFO_HW_IDENTIFIER idIfWellFormed(const std::optional<HardwareInfo>& hardware) {
    return hardware ? hardwareIdOf(*hardware) : APOINFO_HW_UNKNOWN;
}

}  // namespace

APOINFO_HW_IDENTIFIER hardwareIdOf(const HardwareInfo& hardware) {
    const _uniPRODUCT_INFO& product = hardware.ProInfo;
    switch (hardware.HardwareType) {
        case HWTYPE_PCI: return modelOf(product.PCIProductInfo.VendorID, product.PCIProductInfo.DeviceID);
        case HWTYPE_USB: return modelOf(product.USBProductInfo.VendorID, product.USBProductInfo.ProductID);
        case HWTYPE_HDA:
        case HWTYPE_USB_ISST: return APOINFO_HW_OEM_GENERIC;
        case HWTYPE_WEBCAM: return APOINFO_HW_WEBCAM;
    }
    return APOINFO_HW_UNKNOWN;
}

APOINFO_HW_IDENTIFIER hardwareIdOfPath(std::wstring_view devicePath) {
    return idIfWellFormed(parseDevicePath(devicePath));
}

APOINFO_HW_IDENTIFIER hardwareIdOfInstance(std::wstring_view deviceInstance) {
    return idIfWellFormed(parseDeviceInstance(deviceInstance));
}

}  // namespace qvapo
