#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/PropertyStore.h"

namespace qvapo::engine {

/// The store that the container reads a key from.
Store storeOf(const PROPERTYKEY& key);

/// The three stores of one effect context. Changes are announced by `Stream`, so a client that asks to
/// hear of them here is refused.
class EffectStores final : public ComObject<IAudioSystemEffectsPropertyStore> {
public:
    const ComPtr<PropertyStore> defaults = makeCom<PropertyStore>();
    const ComPtr<PropertyStore> user = makeCom<PropertyStore>();
    const ComPtr<PropertyStore> volatiles = makeCom<PropertyStore>();

    HRESULT STDMETHODCALLTYPE OpenDefaultPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE OpenUserPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE OpenVolatilePropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE ResetUserPropertyStore() override;
    HRESULT STDMETHODCALLTYPE ResetVolatilePropertyStore() override;
    HRESULT STDMETHODCALLTYPE
    RegisterPropertyChangeNotification(IAudioSystemEffectsPropertyChangeNotificationClient*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    UnregisterPropertyChangeNotification(IAudioSystemEffectsPropertyChangeNotificationClient*) override {
        return E_NOTIMPL;
    }
};

/// An active audio endpoint with its stores. Once it is set up, any thread may use it.
class Endpoint final : public ComObject<IMMDevice, IMMEndpoint> {
public:
    using Activator = std::function<ComPtr<IUnknown>()>;

    /// Each setting goes to the store that the container reads it from.
    explicit Endpoint(const EndpointOptions& options = {}, const std::vector<Property>& settings = {});

    const std::wstring& id() const { return id_; }
    EDataFlow flow() const { return flow_; }

    /// Writing to a store notifies nobody. The second effect store must exist.
    PropertyStore& store(Store which) const;

    /// Null for a context that the endpoint lacks.
    EffectStores* effectStores(const GUID& context) const;

    /// Lets `Activate` answer a further interface, such as a topology or an audio client.
    void provide(const IID& iid, Activator activator) { activators_.emplace_back(iid, std::move(activator)); }

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters,
                                       void** object) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override;
    HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override;

private:
    ComPtr<IUnknown> activate(REFIID iid, const PROPVARIANT* parameters) const;

    const EDataFlow flow_;
    const std::wstring id_;
    const ComPtr<PropertyStore> properties_ = makeCom<PropertyStore>();
    const ComPtr<EffectStores> effects_ = makeCom<EffectStores>();
    const ComPtr<EffectStores> secondEffects_;
    std::vector<std::pair<IID, Activator>> activators_;
};

/// A fixed list of endpoints. Any thread.
class DeviceCollection final : public ComObject<IMMDeviceCollection> {
public:
    explicit DeviceCollection(std::vector<ComPtr<Endpoint>> endpoints) : endpoints_(std::move(endpoints)) {}

    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override;

private:
    const std::vector<ComPtr<Endpoint>> endpoints_;
};

}  // namespace qvapo::engine
