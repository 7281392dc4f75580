#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Engine/Endpoint.h"

namespace qvapo::engine {

/// The endpoints of the process and those who want to hear of their changes. The default endpoint of a
/// data flow is the one plugged in first. Any thread.
class DeviceEnumerator final : public ComObject<IMMDeviceEnumerator> {
public:
    void add(ComPtr<Endpoint> endpoint);
    void remove(const ComPtr<Endpoint>& endpoint);

    /// Tells every client, whichever endpoint it serves.
    void announceChange(const Endpoint& endpoint, const PROPERTYKEY& key);
    size_t clientCount() const;

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                                 IMMDeviceCollection** devices) override;
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** device) override;
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override;
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override;
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override;

private:
    template <class Condition>
    HRESULT handOutFirst(Condition condition, IMMDevice** device);

    std::mutex endpointMutex_;
    std::vector<ComPtr<Endpoint>> endpoints_;

    /// Held during a notification, so that a client that has unregistered is no longer being called.
    mutable std::mutex clientMutex_;
    /// Uncounted, as on Windows: a container unregisters in its destructor, which would never run.
    std::vector<IMMNotificationClient*> clients_;
};

/// Keeps an endpoint listed. While any is, CoCreateInstance gives the enumerator that lists them all.
class PluggedEndpoint {
public:
    explicit PluggedEndpoint(ComPtr<Endpoint> endpoint);
    ~PluggedEndpoint();
    PluggedEndpoint(const PluggedEndpoint&) = delete;
    PluggedEndpoint& operator=(const PluggedEndpoint&) = delete;

    const ComPtr<Endpoint>& endpoint() const { return endpoint_; }
    DeviceEnumerator& enumerator() const;

    /// The enumerator that lists them; null while no endpoint is plugged in.
    static ComPtr<IUnknown> currentEnumerator();

private:
    struct System;
    static std::shared_ptr<System> sharedSystem(bool create);

    const std::shared_ptr<System> system_;
    const ComPtr<Endpoint> endpoint_;
};

}  // namespace qvapo::engine
