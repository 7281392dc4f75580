#pragma once

#include "Container/ContainerLog.h"
#include "Container/EffectLists.h"
#include "Container/EngineContext.h"
#include "Container/Properties/PropertyMgr.h"
#include "Container/RealTime/StreamProcessor.h"

namespace qvapo {

/// Takes the changes that Windows reports to a container's modules, and from there to the processing
/// thread and the engine's list of effects. Any thread but the real-time one.
class Notifications {
public:
    Notifications(const EngineContext& context, ContainerLog& log, CPropertyMgr& properties,
                  EffectLists& effectLists, StreamProcessor& stream)
        : context_(context), log_(log), properties_(properties), effectLists_(effectLists), stream_(stream) {}

    /// From the device enumerator, for a property of any device.
    HRESULT propertyChanged(LPCWSTR deviceId, const PROPERTYKEY& key);

    /// From a store of effect settings. Only logged: the engine reports the same change to `handle`.
    void storeChanged(AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE type, const PROPERTYKEY& key) const;

    /// What the engine is to report. Fails unless the container was given its endpoint.
    HRESULT describeWanted(APO_NOTIFICATION_DESCRIPTOR** descriptors, DWORD* count) const;
    void handle(const APO_NOTIFICATION& notification);

private:
    void endpointPropertyChanged(const PROPERTYKEY& key);
    void volumeChanged(const AUDIO_ENDPOINT_VOLUME_CHANGE_NOTIFICATION& change) const;
    void effectSettingChanged(const GUID& storeContext, const PROPERTYKEY& key);
    bool isStoreInUse(const GUID& storeContext) const;

    const EngineContext& context_;
    ContainerLog& log_;
    CPropertyMgr& properties_;
    EffectLists& effectLists_;
    StreamProcessor& stream_;
};

}  // namespace qvapo
