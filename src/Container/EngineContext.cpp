#include "Container/EngineContext.h"

#include <cstring>
#include <utility>

#include "Container/Device/DeviceIdentification.h"
#include "Module/Keys/DeviceKeys.h"

namespace qvapo {
namespace {

constexpr std::pair<GUID, const char*> kProcessingModes[] = {
    {AUDIO_SIGNALPROCESSINGMODE_DEFAULT, "Default"},
    {AUDIO_SIGNALPROCESSINGMODE_RAW, "Raw"},
    {AUDIO_SIGNALPROCESSINGMODE_SPEECH, "Speech"},
    {AUDIO_SIGNALPROCESSINGMODE_COMMUNICATIONS, "Communications"},
    {AUDIO_SIGNALPROCESSINGMODE_MEDIA, "Media"},
    {AUDIO_SIGNALPROCESSINGMODE_MOVIE, "Movie"},
    {AUDIO_SIGNALPROCESSINGMODE_NOTIFICATION, "Notification"},
};

/// A copy, because the engine promises nothing about the alignment of its bytes.
template <class Init>
Init structureAt(const BYTE* data) {
    Init init;
    std::memcpy(&init, data, sizeof init);
    return init;
}

/// The older engines open the one store of settings for us.
void takeOpenStores(const auto& init, EngineContext& context) {
    context.endpointStore = init.pAPOEndpointProperties;
    context.fxStore = init.pAPOSystemEffectsProperties;
    context.secondFxStore = context.fxStore;
    context.devices = init.pDeviceCollection;
}

/// Stops at the first failure and keeps what it has opened.
bool openFxStores(IMMDevice& device, GUID storeContext, FxStores& stores) {
    PROPVARIANT parameter{};
    parameter.vt = VT_CLSID;
    parameter.puuid = &storeContext;
    return SUCCEEDED(device.Activate(iidOf<IAudioSystemEffectsPropertyStore>(), CLSCTX_ALL, &parameter,
                                     stores.owner.putVoid())) &&
           SUCCEEDED(stores.owner->OpenUserPropertyStore(STGM_READWRITE, stores.user.put())) &&
           SUCCEEDED(stores.owner->OpenDefaultPropertyStore(STGM_READWRITE, stores.defaults.put())) &&
           SUCCEEDED(stores.owner->OpenVolatilePropertyStore(STGM_READWRITE, stores.volatiles.put()));
}

void countInitialisation(ContainerKind kind, IPropertyStore* store) {
    const auto key = PKEY_QV_ContainerSlot.at<uint32_t>(static_cast<DWORD>(kind));
    PropVariant count;
    if (store && SUCCEEDED(store->GetValue(key, count.put())) && (count.vt == VT_EMPTY || count.vt == VT_UI4))
        store->SetValue(key, PropVariant(valueOf<uint32_t>(count).value_or(0) + 1));
}

HRESULT read(const APOInitSystemEffects2& init, EngineContext& context) {
    if (!init.pDeviceCollection)
        return E_INVALIDARG;
    takeOpenStores(init, context);
    context.processingMode = init.AudioProcessingMode;
    return S_OK;
}

HRESULT read(const APOInitSystemEffects3& init, ContainerKind kind, ContainerLog& log,
             EngineContext& context) {
    log.connect(init.pServiceProvider);

    context.endpoint = lastDeviceOf(init.pDeviceCollection);
    if (!context.endpoint || !openFxStores(*context.endpoint, QVAPO_FX_CONTEXT, context.firstContext))
        return E_FAIL;
    openFxStores(*context.endpoint, QVAPO_FX_CONTEXT2, context.secondContext);

    context.endpointStore = init.pAPOEndpointProperties;
    context.fxStore = context.firstContext.user;
    context.secondFxStore = context.secondContext.user ? context.secondContext.user : context.fxStore;
    context.devices = init.pDeviceCollection;
    context.processingMode = init.AudioProcessingMode;
    if (LPWSTR id = nullptr; SUCCEEDED(context.endpoint->GetId(&id)))
        context.endpointId.reset(id);

    log.report(APO_LOG_LEVEL_INFO, L"[%ls] Initialize called with APOInitSystemEffects3.", log.kindName());
    log.ReadLogSettings(context.endpointStore.get());
    countInitialisation(kind, context.firstContext.volatiles.get());
    countInitialisation(kind, context.firstContext.user.get());
    return S_OK;
}

}  // namespace

HRESULT readEngineContext(ContainerKind kind, UINT32 dataSize, const BYTE* data, ContainerLog& log,
                          EngineContext& context) {
    if (!data)
        return E_INVALIDARG;
    switch (dataSize) {
        case 0: return E_POINTER;
        case sizeof(APOInitSystemEffects):
            takeOpenStores(structureAt<APOInitSystemEffects>(data), context);
            return S_OK;
        case sizeof(APOInitSystemEffects2): return read(structureAt<APOInitSystemEffects2>(data), context);
        case sizeof(APOInitSystemEffects3):
            return read(structureAt<APOInitSystemEffects3>(data), kind, log, context);
        default: return E_INVALIDARG;
    }
}

const char* processingModeName(const GUID& mode) {
    for (const auto& [known, name] : kProcessingModes) {
        if (known == mode)
            return name;
    }
    return nullptr;
}

}  // namespace qvapo
