#pragma once

#include "Container/Chain/EffectChain.h"
#include "Container/ContainerLog.h"
#include "Container/CreateContainer.h"
#include "Container/EffectLists.h"
#include "Container/EngineContext.h"
#include "Container/Formats/FormatChecker.h"
#include "Container/Notifications.h"
#include "Container/Properties/PropertyMgr.h"
#include "Container/RealTime/StreamProcessor.h"
#include "Platform/Apo/BaseAudioProcessingObject.h"

namespace qvapo {

/// The audio processing object: identifies its device, builds that device's chain of effects and runs it
/// on the engine's buffers. This is what all seven kinds share; ContainerClasses.h has the rest.
///
/// The engine configures it from one thread at a time and calls IAudioProcessingObjectRT on its real-time
/// thread, never during a lock or an unlock. Notifications come on any other thread at any time.
class CAPOContainer : public ComDerived<CBaseAudioProcessingObject, IAudioProcessingObjectNotifications,
                                        IAudioSystemEffectsPropertyChangeNotificationClient,
                                        IMMNotificationClient, IAudioSystemEffects> {
public:
    // IAudioProcessingObject
    HRESULT STDMETHODCALLTYPE Initialize(UINT32 dataSize, BYTE* data) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE GetLatency(HNSTIME* time) override;
    HRESULT STDMETHODCALLTYPE IsInputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                                     IAudioMediaType** supported) override;
    HRESULT STDMETHODCALLTYPE IsOutputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                                      IAudioMediaType** supported) override;

    // IAudioProcessingObjectConfiguration
    HRESULT STDMETHODCALLTYPE LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                             UINT32 outputCount,
                                             APO_CONNECTION_DESCRIPTOR** outputs) override;
    HRESULT STDMETHODCALLTYPE UnlockForProcess() override;

    // IAudioProcessingObjectRT
    void STDMETHODCALLTYPE APOProcess(UINT32 inputCount, APO_CONNECTION_PROPERTY** inputs, UINT32 outputCount,
                                      APO_CONNECTION_PROPERTY** outputs) override;
    UINT32 STDMETHODCALLTYPE CalcInputFrames(UINT32 outputFrames) override;
    UINT32 STDMETHODCALLTYPE CalcOutputFrames(UINT32 inputFrames) override;

    // IAudioProcessingObjectNotifications
    HRESULT STDMETHODCALLTYPE GetApoNotificationRegistrationInfo(APO_NOTIFICATION_DESCRIPTOR** descriptors,
                                                                 DWORD* count) override;
    void STDMETHODCALLTYPE HandleNotification(APO_NOTIFICATION* notification) override;

    // IAudioSystemEffectsPropertyChangeNotificationClient
    HRESULT STDMETHODCALLTYPE OnPropertyChanged(AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE type,
                                                PROPERTYKEY key) override;

    // IMMNotificationClient
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId, PROPERTYKEY key) override;

protected:
    CAPOContainer(ContainerKind kind, ContainerOverrides overrides);
    ~CAPOContainer() override;

    Modules modules() const { return chain_.modules(); }
    EffectLists& effectLists() { return effectLists_; }

private:
    HRESULT initialize(UINT32 dataSize, BYTE* data);
    EffectNodeList chooseNodes();
    HRESULT buildChain(const EffectNodeList& nodeList, void* initData);
    void dismantle();

    HRESULT lockChain(const EfxFormat& input, const EfxFormat& output, uint32_t maxFrames);
    void unlockChain();

    const EffectChain* initializedChain() const { return isInitialized() ? &chain_ : nullptr; }

    const ContainerKind kind_;
    const ContainerOverrides overrides_;
    ContainerLog log_{kind_};  ///< before the chain, whose modules log through it to their end
    EngineContext context_;
    ComPtr<IMMDeviceEnumerator> enumerator_;
    bool listeningToEnumerator_ = false;
    const ComPtr<CPropertyMgr> properties_ = makeCom<CPropertyMgr>();
    EffectChain chain_;
    FormatChecker formatChecker_{kind_};
    StreamProcessor stream_{chain_, *properties_};
    EffectLists effectLists_{chain_};
    Notifications notifications_{context_, log_, *properties_, effectLists_, stream_};
};

}  // namespace qvapo
