/*
 * Simulates the route from an audio endpoint to the device path of its adapter. Code under test
 * activates a device topology on the endpoint, takes a connector, asks what it is connected to,
 * moves on to that part's topology and reads the device ID there. One object plays each of these
 * roles, so every step hands out the same object again and the last one returns the path. The
 * helper at the end builds an endpoint with such an adapter and plugs it into the system.
 */
#pragma once

#include "Engine/DeviceEnumerator.h"
#include "Engine/HandOut.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/Com/TaskString.h"

namespace qvapo::test {

/// Both ends of the connection from an endpoint to its adapter, and the topologies of both, in one object.
class FakeAdapter final : public ComObject<IDeviceTopology, IConnector, IPart> {
public:
    explicit FakeAdapter(std::wstring path) : path_(std::move(path)) {}

    // The index is ignored, so whichever connector is asked for leads to the adapter.
    HRESULT GetConnector(UINT, IConnector** connector) override {
        return engine::handOut(ComPtr(this), connector);
    }
    // The object is its own counterpart: the far end of the connection is the same connector.
    HRESULT GetConnectedTo(IConnector** other) override { return GetConnector(0, other); }
    HRESULT GetTopologyObjects(IDeviceTopology** topology) override {
        return engine::handOut(ComPtr(this), topology);
    }
    // The caller gets a copy in task memory and has to free it.
    HRESULT GetDeviceId(LPWSTR* id) override { return copyToTaskString(path_, id); }

    // The interfaces require the remaining methods. They fail with E_NOTIMPL, so code that starts
    // to depend on one of them gets an error instead of invented data.
    HRESULT GetConnectorCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetSubunitCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetSubunit(UINT, ISubUnit**) override { return E_NOTIMPL; }
    HRESULT GetPartById(UINT, IPart**) override { return E_NOTIMPL; }
    HRESULT GetSignalPath(IPart*, IPart*, BOOL, IPartsList**) override { return E_NOTIMPL; }
    HRESULT GetType(ConnectorType*) override { return E_NOTIMPL; }
    HRESULT GetDataFlow(DataFlow*) override { return E_NOTIMPL; }
    HRESULT ConnectTo(IConnector*) override { return E_NOTIMPL; }
    HRESULT Disconnect() override { return E_NOTIMPL; }
    HRESULT IsConnected(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetConnectorIdConnectedTo(LPWSTR*) override { return E_NOTIMPL; }
    // This shortcut to the adapter's ID stays closed too; the path is reached through the
    // topology.
    HRESULT GetDeviceIdConnectedTo(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT GetName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT GetLocalId(UINT*) override { return E_NOTIMPL; }
    HRESULT GetGlobalId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT GetPartType(PartType*) override { return E_NOTIMPL; }
    HRESULT GetSubType(GUID*) override { return E_NOTIMPL; }
    HRESULT GetControlInterfaceCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetControlInterface(UINT, IControlInterface**) override { return E_NOTIMPL; }
    HRESULT EnumPartsIncoming(IPartsList**) override { return E_NOTIMPL; }
    HRESULT EnumPartsOutgoing(IPartsList**) override { return E_NOTIMPL; }
    HRESULT Activate(DWORD, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT RegisterControlChangeCallback(REFGUID, IControlChangeNotify*) override { return E_NOTIMPL; }
    HRESULT UnregisterControlChangeCallback(IControlChangeNotify*) override { return E_NOTIMPL; }

private:
    std::wstring path_;
};

/// An endpoint of the system on the adapter with this device path.
inline engine::PluggedEndpoint plugInto(const std::wstring& path, const engine::EndpointOptions& options,
                                        const PropVariant& featureMask = {}) {
    // The path is also stored as a property, so lookups by property and by topology agree. Without
    // a feature mask an empty value is stored.
    const auto endpoint = makeCom<engine::Endpoint>(
        options,
        std::vector<engine::Property>{{PKEY_Endpoint_DevicePath, path}, {PKEY_QV_FeatureMask, featureMask}});
    // The path is captured by value because the factory can run after this function has returned
    // and the caller's string is gone.
    endpoint->provide(iidOf<IDeviceTopology>(), [path] { return makeCom<FakeAdapter>(path).as<IUnknown>(); });
    return engine::PluggedEndpoint(endpoint);
}

}  // namespace qvapo::test
