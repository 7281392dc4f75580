#pragma once

#include <optional>

#include "Module/External/CoClassInterface.h"
#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// Hosts an external APO and forwards the configuration calls to it, speaking in format records where
/// the APO speaks in media types. `Create` takes the address of an APOInitSystemEffects. Until it has
/// succeeded, the format and lock operations return APOERR_NOT_INITIALIZED.
class APOCoClassInterface : public CoClassInterface {
public:
    /// Asks about the input or the output format, alone or against the other one. With S_FALSE,
    /// `suggested`, if given, receives what the APO would take instead.
    HRESULT IsFormatSupported(bool inputSide, const UNCOMPRESSEDAUDIOFORMAT* input,
                              const UNCOMPRESSEDAUDIOFORMAT* output, bool includeOpposite,
                              UNCOMPRESSEDAUDIOFORMAT* suggested);

    /// Locks the APO to these two connections, but with the given formats in place of theirs.
    HRESULT LockForProcess(APO_CONNECTION_DESCRIPTOR inputConnection,
                           APO_CONNECTION_DESCRIPTOR outputConnection, const UNCOMPRESSEDAUDIOFORMAT* input,
                           const UNCOMPRESSEDAUDIOFORMAT* output);
    HRESULT UnlockForProcess();

    HRESULT OnPropertyValueChanged(LPCWSTR deviceId, PROPERTYKEY key);
    HRESULT RefreshRegistrationFlags(IAudioProcessingObject* apo);

    APO_FLAG registrationFlags() const { return flags_; }
    IAudioProcessingObjectRT* realTime() const { return hosted_.realTime.get(); }
    IAudioSystemEffectsCustomFormats* customFormats() const { return hosted_.customFormats.get(); }

protected:
    ~APOCoClassInterface() = default;

private:
    struct Interfaces {
        ComPtr<IAudioProcessingObject> apo;
        ComPtr<IAudioProcessingObjectRT> realTime;
        ComPtr<IAudioProcessingObjectConfiguration> configuration;
        ComPtr<IMMNotificationClient> notifications;             ///< optional
        ComPtr<IAudioSystemEffectsCustomFormats> customFormats;  ///< optional
    };

    HRESULT Initialize(void* value, BOOL) final { return InitializeHostedAPO(value); }
    HRESULT InitializeHostedAPO(void* initData);

    Interfaces hosted_;
    APO_FLAG flags_ = APO_FLAG_NONE;
};

/// Hosts the external upmixing APO whose class id it has been given.
class TavonInterface final : public APOCoClassInterface {
public:
    void setClassId(const CLSID& clsid) { clsid_ = clsid; }
    const CLSID* GetClassId() const override { return clsid_ ? &*clsid_ : nullptr; }

private:
    std::optional<CLSID> clsid_;
};

}  // namespace qvapo
