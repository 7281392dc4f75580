#include "Container/Notifications.h"

#include <array>
#include <cstdio>
#include <string>

#include "Container/Properties/StoreValue.h"
#include "Module/Keys/CommonKeys.h"
#include "Platform/Folders.h"
#include "Platform/ReportFailure.h"

namespace qvapo {
namespace {

constexpr Key<std::wstring> kFriendlyNameKey{PKEY_Device_FriendlyName.fmtid, PKEY_Device_FriendlyName.pid};

std::string describe(const PROPERTYKEY& key) {
    const auto& [data1, data2, data3, data4] = key.fmtid;
    char text[64];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x} %d",
                  static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2], data4[3],
                  data4[4], data4[5], data4[6], data4[7], static_cast<int>(key.pid));
    return text;
}

}  // namespace

HRESULT Notifications::propertyChanged(LPCWSTR deviceId, const PROPERTYKEY& key) {
    log_.print(kLogInfo, "OnPropertyValueChanged - pkey: %s, [%ls]", describe(key).c_str(),
               deviceId ? deviceId : L"");
    HRESULT result = S_OK;
    effectLists_.change([&] {
        BOOL stateChanged = FALSE;
        result = properties_.HandlePropertyChange(deviceId, key, &stateChanged);
        return stateChanged != FALSE;
    });
    stream_.requestUpdate();
    return result;
}

void Notifications::storeChanged(AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE type, const PROPERTYKEY& key) const {
    log_.report(APO_LOG_LEVEL_INFO, L"OnPropertyChanged - pkey: %ls, Type: %d", widen(describe(key)).c_str(),
                type);
}

HRESULT Notifications::describeWanted(APO_NOTIFICATION_DESCRIPTOR** descriptors, DWORD* count) const {
    if (!descriptors || !count)
        return E_POINTER;
    *descriptors = nullptr;
    *count = 0;
    log_.report(APO_LOG_LEVEL_INFO, L"[%ls] GetApoNotificationRegistrationInfo", log_.kindName());
    IMMDevice* const endpoint = context_.endpoint.get();
    if (!endpoint)
        return reportFailure(E_FAIL);

    const std::array<APO_NOTIFICATION_DESCRIPTOR, 4> wanted{{
        {.type = APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE, .audioEndpointPropertyChange = {endpoint}},
        {.type = APO_NOTIFICATION_TYPE_ENDPOINT_VOLUME, .audioEndpointVolume = {endpoint}},
        {.type = APO_NOTIFICATION_TYPE_SYSTEM_EFFECTS_PROPERTY_CHANGE,
         .audioSystemEffectsPropertyChange = {endpoint, QVAPO_FX_CONTEXT}},
        {.type = APO_NOTIFICATION_TYPE_SYSTEM_EFFECTS_PROPERTY_CHANGE,
         .audioSystemEffectsPropertyChange = {endpoint, QVAPO_FX_CONTEXT2}},
    }};
    *descriptors = static_cast<APO_NOTIFICATION_DESCRIPTOR*>(CoTaskMemAlloc(sizeof wanted));
    if (!*descriptors)
        return reportFailure(E_OUTOFMEMORY);
    for (const APO_NOTIFICATION_DESCRIPTOR& descriptor : wanted) {
        endpoint->AddRef();
        (*descriptors)[(*count)++] = descriptor;
    }
    return S_OK;
}

void Notifications::handle(const APO_NOTIFICATION& notification) {
    switch (notification.type) {
        case APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE:
            endpointPropertyChanged(notification.audioEndpointPropertyChange.propertyKey);
            break;
        case APO_NOTIFICATION_TYPE_ENDPOINT_VOLUME:
            volumeChanged(notification.audioEndpointVolumeChange);
            break;
        case APO_NOTIFICATION_TYPE_SYSTEM_EFFECTS_PROPERTY_CHANGE:
            effectSettingChanged(notification.audioSystemEffectsPropertyChange.propertyStoreContext,
                                 notification.audioSystemEffectsPropertyChange.propertyKey);
            break;
        default: break;
    }
}

void Notifications::endpointPropertyChanged(const PROPERTYKEY& key) {
    log_.report(APO_LOG_LEVEL_INFO, L"[%ls] HandleNotification ENDPOINT_PROPERTY - pkey: %ls",
                log_.kindName(), widen(describe(key)).c_str());
    if (sameKey(key, PKEY_QV_LogLevel) || sameKey(key, PKEY_QV_LogMode))
        log_.ReadLogSettings(context_.endpointStore.get());
}

void Notifications::volumeChanged(const AUDIO_ENDPOINT_VOLUME_CHANGE_NOTIFICATION& change) const {
    ComPtr<IPropertyStore> store;
    if (!change.endpoint || !change.volume ||
        FAILED(change.endpoint->OpenPropertyStore(STGM_READ, store.put())))
        return;
    if (const auto name = readStoreValue(store.get(), kFriendlyNameKey)) {
        log_.report(APO_LOG_LEVEL_INFO,
                    L"[%ls] HandleNotification ENDPOINT_VOLUME: %ls : numCh:%d, MasterVol:%.2f, Mute:%d",
                    log_.kindName(), name->c_str(), change.volume->nChannels,
                    double{change.volume->fMasterVolume}, change.volume->bMuted);
    }
}

void Notifications::effectSettingChanged(const GUID& storeContext, const PROPERTYKEY& key) {
    if (isStoreInUse(storeContext) || sameKey(key, QVPKEY_ORIM_Speaker_Mode))
        propertyChanged(context_.endpointId.get(), key);
    else
        properties_.dropCachedValue(key);  // for when the listener changes over to that store
}

/// Headphones have the second store to themselves, on a device that has one.
bool Notifications::isStoreInUse(const GUID& storeContext) const {
    BOOL headphones = FALSE;
    properties_.QueryEndpointMode(&headphones, FALSE);
    if (storeContext == QVAPO_FX_CONTEXT2)
        return headphones;
    return !headphones || !context_.secondContext.user;
}

}  // namespace qvapo
