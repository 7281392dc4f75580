/*
 * Implements an audio endpoint held in memory: a general property store, one or two sets of effect
 * stores, and the COM calls that hand them out. The constructor sorts the caller's settings into
 * these stores by `storeOf`. Later, `store` picks one for direct access and `effectStores` picks a
 * whole set by its context GUID. `Activate` answers for the effect stores itself and looks up
 * other interfaces among the activators given to `provide`. That list has no lock, so it must be
 * complete before other threads activate anything.
 */
#include "Engine/Endpoint.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "Engine/HandOut.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/Com/TaskString.h"
#include "Platform/Folders.h"

namespace qvapo::engine {
namespace {

/// What the container reads from the endpoint itself. Everything else goes through its property manager,
/// which asks the effect store first.
constexpr PROPERTYKEY kEndpointKeys[] = {
    PKEY_Endpoint_DevicePath, PKEY_Endpoint_DeviceInstance, PKEY_AudioEndpoint_FormFactor, PKEY_QV_ConfigID,
    PKEY_QV_FeatureMask,      PKEY_QV_CrossfadeTimeMs,      PKEY_QV_SecondTimeMs,          PKEY_QV_LogLevel,
    PKEY_QV_LogMode};

std::wstring newEndpointId(EDataFlow flow) {
    // The counter fills the first field of the GUID and the rest stay zero: 1 for the first
    // endpoint, 2 for the next. Being atomic, it keeps ids distinct when several threads create
    // endpoints.
    static std::atomic<uint32_t> lastSerial{0};
    const GUID serial{++lastSerial};
    return widen((flow == eRender ? "{0.0.0.00000000}." : "{0.0.1.00000000}.") + guidToString(serial));
}

/// Under vendor FFFE, a USB device's product id is its hardware identifier.
std::wstring devicePathOf(uint32_t hardware) {
    // At least four hex digits are printed, so 0x12 becomes `pid_0012`. Even a full eight digits
    // fit the buffer.
    char path[64];
    std::snprintf(path, sizeof path, R"(\\?\usb#vid_fffe&pid_%04x&mi_00#host)", hardware);
    return widen(path);
}

}  // namespace

// A key outside the table counts as an effect setting of the first context. The second store is
// never the answer, so a caller who wants it must name it.
Store storeOf(const PROPERTYKEY& key) {
    const auto isKey = [&](const PROPERTYKEY& other) { return sameKey(key, other); };
    return std::ranges::any_of(kEndpointKeys, isKey) ? Store::Endpoint : Store::Effects;
}

HRESULT EffectStores::OpenDefaultPropertyStore(DWORD, IPropertyStore** store) {
    return handOut(defaults, store);
}

HRESULT EffectStores::OpenUserPropertyStore(DWORD, IPropertyStore** store) { return handOut(user, store); }

HRESULT EffectStores::OpenVolatilePropertyStore(DWORD, IPropertyStore** store) {
    return handOut(volatiles, store);
}

// Empties the store in place, so that a pointer handed out earlier sees the reset too.
HRESULT EffectStores::ResetUserPropertyStore() {
    user->clear();
    return S_OK;
}

HRESULT EffectStores::ResetVolatilePropertyStore() {
    volatiles->clear();
    return S_OK;
}

Endpoint::Endpoint(const EndpointOptions& options, const std::vector<Property>& settings)
    : flow_(options.flow),
      id_(newEndpointId(options.flow)),
      secondEffects_(options.hasSecondStore ? makeCom<EffectStores>() : nullptr) {
    properties_->write(PKEY_Device_FriendlyName, PropVariant(L"QVAPO host"));
    properties_->write(PKEY_Endpoint_DevicePath, PropVariant(devicePathOf(options.hardware)));
    properties_->write(PKEY_AudioEndpoint_FormFactor, PropVariant(static_cast<uint32_t>(options.formFactor)));
    properties_->write(PKEY_QV_ConfigID, PropVariant(options.config));
    // Written last, so a setting that repeats one of the keys above replaces its value.
    for (const auto& [key, value] : settings)
        store(storeOf(key)).write(key, value);
}

PropertyStore& Endpoint::store(Store which) const {
    if (which == Store::Endpoint)
        return *properties_;
    if (which == Store::SecondEffects && !secondEffects_)
        throw std::logic_error("the endpoint has no second effect store");
    // Both contexts give their user store here; the default and volatile ones are reached through
    // `effectStores`.
    return *(which == Store::Effects ? effects_ : secondEffects_)->user;
}

EffectStores* Endpoint::effectStores(const GUID& context) const {
    if (context == QVAPO_FX_CONTEXT)
        return effects_.get();
    return context == QVAPO_FX_CONTEXT2 ? secondEffects_.get() : nullptr;
}

ComPtr<IUnknown> Endpoint::activate(REFIID iid, const PROPVARIANT* parameters) const {
    if (iid == iidOf<IAudioSystemEffectsPropertyStore>()) {
        const bool hasContext = parameters && parameters->vt == VT_CLSID && parameters->puuid;
        return hasContext ? effectStores(*parameters->puuid) : nullptr;
    }
    // The first match wins, so a second activator for the same interface is not reached. The
    // activator runs anew for each activation.
    for (const auto& [provided, activator] : activators_) {
        if (provided == iid)
            return activator();
    }
    return nullptr;
}

HRESULT Endpoint::Activate(REFIID iid, DWORD, PROPVARIANT* parameters, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return guarded([&] {
        const ComPtr<IUnknown> activated = activate(iid, parameters);
        // `activated` drops its own reference on return; the one that QueryInterface adds is the
        // caller's.
        return activated ? activated->QueryInterface(iid, object) : E_NOINTERFACE;
    });
}

HRESULT Endpoint::OpenPropertyStore(DWORD, IPropertyStore** store) { return handOut(properties_, store); }

HRESULT Endpoint::GetId(LPWSTR* id) { return copyToTaskString(id_, id); }

HRESULT Endpoint::GetState(DWORD* state) { return handOut(DEVICE_STATE_ACTIVE, state); }

HRESULT Endpoint::GetDataFlow(EDataFlow* flow) { return handOut(flow_, flow); }

HRESULT DeviceCollection::GetCount(UINT* count) {
    return handOut(static_cast<UINT>(endpoints_.size()), count);
}

HRESULT DeviceCollection::Item(UINT index, IMMDevice** device) {
    // An index past the end becomes a null object, for which `handOut` clears the result and
    // returns E_INVALIDARG.
    return handOut(index < endpoints_.size() ? endpoints_[index] : nullptr, device, E_INVALIDARG);
}

}  // namespace qvapo::engine
