/*
 * Answers device lookups in this process from a list of endpoints, and tells registered clients of
 * property changes. Endpoints and clients have a mutex each. The first PluggedEndpoint creates the
 * enumerator and registers it as CLSID_MMDeviceEnumerator; others share it while it lives, and the
 * registration ends with its last owner.
 */
#include "Engine/DeviceEnumerator.h"

#include <algorithm>
#include <iterator>

#include "Engine/ClassRegistration.h"
#include "Engine/HandOut.h"

namespace qvapo::engine {
namespace {

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

}  // namespace

void DeviceEnumerator::add(ComPtr<Endpoint> endpoint) {
    const std::lock_guard lock(endpointMutex_);
    endpoints_.push_back(std::move(endpoint));
}

void DeviceEnumerator::remove(const ComPtr<Endpoint>& endpoint) {
    const std::lock_guard lock(endpointMutex_);
    if (const auto found = std::ranges::find(endpoints_, endpoint); found != endpoints_.end())
        endpoints_.erase(found);
}

// The lock is held during the calls, so unregistering on another thread waits for them, and no
// call reaches the client afterwards.
void DeviceEnumerator::announceChange(const Endpoint& endpoint, const PROPERTYKEY& key) {
    const std::lock_guard lock(clientMutex_);
    for (IMMNotificationClient* client : clients_)
        client->OnPropertyValueChanged(endpoint.id().c_str(), key);
}

size_t DeviceEnumerator::clientCount() const {
    const std::lock_guard lock(clientMutex_);
    return clients_.size();
}

HRESULT DeviceEnumerator::EnumAudioEndpoints(EDataFlow flow, DWORD stateMask, IMMDeviceCollection** devices) {
    return guarded([&] {
        const std::lock_guard lock(endpointMutex_);
        std::vector<ComPtr<Endpoint>> listed;
        // Every endpoint counts as active: a mask without that bit gives an empty collection.
        std::ranges::copy_if(endpoints_, std::back_inserter(listed), [&](const auto& endpoint) {
            return stateMask & DEVICE_STATE_ACTIVE && (flow == eAll || flow == endpoint->flow());
        });
        return handOut(makeCom<DeviceCollection>(std::move(listed)), devices);
    });
}

template <class Condition>
HRESULT DeviceEnumerator::handOutFirst(Condition condition, IMMDevice** device) {
    // Held until the device is handed out, so that `remove` cannot erase the entry meanwhile.
    const std::lock_guard lock(endpointMutex_);
    const auto found = std::ranges::find_if(endpoints_, condition);
    return handOut(found == endpoints_.end() ? nullptr : *found, device, kNotFound);
}

// The role is ignored; the endpoint of this flow added first is the default.
HRESULT DeviceEnumerator::GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** device) {
    return handOutFirst([&](const auto& endpoint) { return endpoint->flow() == flow; }, device);
}

HRESULT DeviceEnumerator::GetDevice(LPCWSTR id, IMMDevice** device) {
    return id ? handOutFirst([&](const auto& endpoint) { return endpoint->id() == id; }, device) : E_POINTER;
}

HRESULT DeviceEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* client) {
    if (!client)
        return E_POINTER;
    return guarded([&] {
        const std::lock_guard lock(clientMutex_);
        clients_.push_back(client);
        return S_OK;
    });
}

HRESULT DeviceEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* client) {
    const std::lock_guard lock(clientMutex_);
    // Removes every entry of the client, even if it registered twice and so was called twice per
    // change.
    return std::erase(clients_, client) > 0 ? S_OK : kNotFound;
}

// The order of the members matters: the registration's function reads `enumerator`, which must
// exist before it and outlive it.
struct PluggedEndpoint::System {
    const ComPtr<DeviceEnumerator> enumerator = makeCom<DeviceEnumerator>();
    const ClassRegistration registration{CLSID_MMDeviceEnumerator, [this] { return enumerator; }};
};

// The weak pointer lets the system end with its last user, and the mutex keeps two threads from
// creating two. With `create` false the result may be null.
std::shared_ptr<PluggedEndpoint::System> PluggedEndpoint::sharedSystem(bool create) {
    static std::mutex mutex;
    static std::weak_ptr<System> current;
    const std::lock_guard lock(mutex);
    std::shared_ptr<System> system = current.lock();
    if (!system && create)
        current = system = std::make_shared<System>();
    return system;
}

PluggedEndpoint::PluggedEndpoint(ComPtr<Endpoint> endpoint)
    : system_(sharedSystem(true)), endpoint_(std::move(endpoint)) {
    enumerator().add(endpoint_);
}

PluggedEndpoint::~PluggedEndpoint() { enumerator().remove(endpoint_); }

ComPtr<IUnknown> PluggedEndpoint::currentEnumerator() {
    const std::shared_ptr<System> system = sharedSystem(false);
    return system ? system->enumerator : nullptr;
}

DeviceEnumerator& PluggedEndpoint::enumerator() const { return *system_->enumerator; }

}  // namespace qvapo::engine
