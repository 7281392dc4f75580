#include "Container/Device/EndpointDiscovery.h"

#include <vector>

#include "Container/Device/DeviceIdentification.h"
#include "Container/Device/DevicePath.h"
#include "Container/Properties/StoreValue.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/Com/Apartment.h"

namespace qvapo {
namespace {

ComPtr<IMMDeviceEnumerator> createEnumerator() {
    ComPtr<IMMDeviceEnumerator> enumerator;
    CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, iidOf<IMMDeviceEnumerator>(),
                     enumerator.putVoid());
    return enumerator;
}

std::vector<ComPtr<IMMDevice>> activeEndpoints(IMMDeviceEnumerator* enumerator) {
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    if (!enumerator || FAILED(enumerator->EnumAudioEndpoints(eAll, DEVICE_STATE_ACTIVE, collection.put())) ||
        FAILED(collection->GetCount(&count)))
        return {};
    std::vector<ComPtr<IMMDevice>> endpoints;
    for (UINT index = 0; index < count; ++index)
        if (ComPtr<IMMDevice> endpoint; SUCCEEDED(collection->Item(index, endpoint.put())))
            endpoints.push_back(endpoint);
    return endpoints;
}

ComPtr<IPropertyStore> storeOf(IMMDevice& endpoint) {
    ComPtr<IPropertyStore> store;
    endpoint.OpenPropertyStore(STGM_READ, store.put());
    return store;
}

std::optional<HardwareInfo> adapterHardwareOf(IMMDevice& endpoint) {
    ComPtr<IPart> part;
    ComPtr<IDeviceTopology> adapter;
    LPWSTR path = nullptr;
    if (FAILED(GetAdapterPart(&endpoint, part)) || !part || FAILED(part->GetTopologyObjects(adapter.put())) ||
        FAILED(adapter->GetDeviceId(&path)) || !path)
        return std::nullopt;
    const CoTaskMemPtr<WCHAR> owner(path);
    return parseDevicePath(path);
}

}  // namespace

HRESULT FindEndpointFeatureMask(const HardwareInfo& hardware, EndpointFormFactor formFactor,
                                EDataFlow dataFlow, uint64_t& featureMask) {
    for (const auto& endpoint : activeEndpoints(createEnumerator().get())) {
        const auto adapter = adapterHardwareOf(*endpoint);
        if (!adapter || !sameHardware(*adapter, hardware) ||
            dataFlowOf(endpoint.get()).value_or(eAll) != dataFlow)
            continue;
        const auto store = storeOf(*endpoint);
        if (readStoreValue(store.get(), kFormFactorKey).value_or(UnknownFormFactor) !=
            static_cast<uint32_t>(formFactor))
            continue;
        if (const auto mask = readStoreValue(store.get(), PKEY_QV_FeatureMask))
            featureMask = *mask;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT GetAdapterPart(IMMDevice* endpoint, ComPtr<IPart>& part) {
    if (!endpoint)
        return E_FAIL;
    ComPtr<IDeviceTopology> topology;
    ComPtr<IConnector> plug, socket;
    HRESULT result =
        endpoint->Activate(iidOf<IDeviceTopology>(), CLSCTX_INPROC_SERVER, nullptr, topology.putVoid());
    if (SUCCEEDED(result))
        result = topology->GetConnector(0, plug.put());
    if (SUCCEEDED(result))
        result = plug->GetConnectedTo(socket.put());
    if (SUCCEEDED(result))
        part = socket.as<IPart>();
    return result;
}

HRESULT FindEndpointIdByDevicePath(IMMDeviceEnumerator* enumerator, std::wstring_view path, LPWSTR* id) {
    for (const auto& endpoint : activeEndpoints(enumerator))
        if (readStoreValue(storeOf(*endpoint).get(), PKEY_Endpoint_DevicePath) == path)
            return endpoint->GetId(id);
    return E_FAIL;
}

EDataFlow GetEndpointDataFlow(LPCWSTR endpointId) {
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    const auto enumerator = createEnumerator();
    ComPtr<IMMDevice> endpoint;
    if (!enumerator || FAILED(enumerator->GetDevice(endpointId, endpoint.put())))
        return eRender;
    return dataFlowOf(endpoint.get()).value_or(eRender);
}

}  // namespace qvapo
