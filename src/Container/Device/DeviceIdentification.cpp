#include "Container/Device/DeviceIdentification.h"

#include "Container/Chain/ChainTables.h"
#include "Container/Device/DevicePath.h"
#include "Container/Device/HardwareIds.h"
#include "Container/Properties/StoreValue.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/RegistryKey.h"

namespace qvapo {
namespace {

/// The camera software may be a 32-bit or a 64-bit installation.
bool cameraSoftwareInstalled() {
    const auto existsIn = [](REGSAM view) {
        return SUCCEEDED(RegistryKey().open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Zentari\\Web Cameras\\Audio FX",
                                            KEY_QUERY_VALUE | view));
    };
    return existsIn(KEY_WOW64_32KEY) || existsIn(KEY_WOW64_64KEY);
}

/// Where our cameras are installed, a microphone without a stream chain is taken for one of them.
bool countsAsWebcam(ContainerKind kind, const DeviceTriple& triple) {
    return (kind == ContainerKind::LFX || kind == ContainerKind::SFX) && triple.endptId == ENDPT_MICROPHONE &&
           LookupChainTemplate(kind, triple) == kPassthruTemplateId && cameraSoftwareInstalled();
}

}  // namespace

DeviceTriple IdentifyDevice(ContainerKind kind, IPropertyStore* endpointStore, IMMDeviceCollection* devices) {
    const auto hardware = readHardwareInfo(endpointStore);
    DeviceTriple triple{.hwId = hardware ? hardwareIdOf(*hardware) : APOINFO_HW_UNKNOWN,
                        .endptId = GetEndpointIdentifier(endpointStore, devices),
                        .configId = readStoreValue(endpointStore, PKEY_QV_ConfigID).value_or(0)};
    if (countsAsWebcam(kind, triple))
        triple.hwId = APOINFO_HW_WEBCAM;
    return triple;
}

EndpointId FormFactorToEndpointId(uint32_t formFactor, uint32_t dataFlow) {
    switch (formFactor) {
        case Speakers: return ENDPT_SPEAKERS;
        case Headphones: return ENDPT_HEADPHONES;
        case SPDIF: return ENDPT_SPDIF;
        case Microphone: return ENDPT_MICROPHONE;
        case Headset: return dataFlow == eCapture ? ENDPT_MICROPHONE : ENDPT_HEADSET;
        case DigitalAudioDisplayDevice: return ENDPT_DISPLAY;
        case UnknownDigitalPassthrough: return ENDPT_DIGITAL_PASSTHROUGH;
        default: return ENDPT_UNKNOWN;
    }
}

EndpointId GetEndpointIdentifier(IPropertyStore* endpointStore, IMMDeviceCollection* devices) {
    const auto formFactor = readStoreValue(endpointStore, kFormFactorKey);
    return formFactor ? FormFactorToEndpointId(*formFactor, GetEndpointDataFlow(devices)) : ENDPT_UNKNOWN;
}

EDataFlow GetEndpointDataFlow(IMMDeviceCollection* devices) {
    return dataFlowOf(lastDeviceOf(devices).get()).value_or(eRender);
}

std::optional<EDataFlow> dataFlowOf(IMMDevice* device) {
    EDataFlow flow = eRender;
    const auto endpoint = ComPtr(device).as<IMMEndpoint>();
    if (!endpoint || FAILED(endpoint->GetDataFlow(&flow)))
        return std::nullopt;
    return flow;
}

ComPtr<IMMDevice> lastDeviceOf(IMMDeviceCollection* devices) {
    UINT count = 0;
    ComPtr<IMMDevice> device;
    if (!devices || FAILED(devices->GetCount(&count)) || count == 0 ||
        FAILED(devices->Item(count - 1, device.put())))
        return nullptr;
    return device;
}

std::optional<HardwareInfo> readHardwareInfo(IPropertyStore* endpointStore) {
    const auto path = readStoreValue(endpointStore, PKEY_Endpoint_DevicePath);
    return path ? parseDevicePath(*path) : std::nullopt;
}

uint64_t readFeatureMask(IPropertyStore* endpointStore) {
    return readStoreValue(endpointStore, PKEY_QV_FeatureMask).value_or(0);
}

}  // namespace qvapo
