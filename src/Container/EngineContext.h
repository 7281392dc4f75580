#pragma once

#include "Container/ContainerLog.h"
#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// A device's effect settings under one context.
struct FxStores {
    ComPtr<IAudioSystemEffectsPropertyStore> owner;
    ComPtr<IPropertyStore> user;
    ComPtr<IPropertyStore> defaults;
    ComPtr<IPropertyStore> volatiles;
};

/// What the engine gives a container when it initialises it, whichever of its three structures it uses.
/// Any of the pointers may be null. Constant once the container is initialised.
struct EngineContext {
    ComPtr<IPropertyStore> endpointStore;
    ComPtr<IPropertyStore> fxStore;
    ComPtr<IPropertyStore> secondFxStore;  ///< for headphone mode; `fxStore` if there is no other
    ComPtr<IMMDeviceCollection> devices;   ///< the last one is the endpoint
    GUID processingMode = AUDIO_SIGNALPROCESSINGMODE_DEFAULT;

    // Only APOInitSystemEffects3 leads to these. That engine also delivers the notifications itself.
    ComPtr<IMMDevice> endpoint;
    CoTaskMemPtr<wchar_t> endpointId;
    FxStores firstContext;
    FxStores secondContext;

    bool isRaw() const { return processingMode == AUDIO_SIGNALPROCESSINGMODE_RAW; }
};

/// Fills an empty context from the init structure, which is told by its size. APOInitSystemEffects3 also
/// connects the log and counts the initialisation in the effect stores.
HRESULT readEngineContext(ContainerKind kind, UINT32 dataSize, const BYTE* data, ContainerLog& log,
                          EngineContext& context);

/// The log name of a mode that containers accept; null for any other.
const char* processingModeName(const GUID& mode);

}  // namespace qvapo
