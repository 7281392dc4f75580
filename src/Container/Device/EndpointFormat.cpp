#include "Container/Device/EndpointFormat.h"

#include "Container/Device/PolicyClient.h"
#include "Module/EfxFormat.h"
#include "Module/Keys/CommonKeys.h"
#include "Platform/Apo/MediaType.h"

namespace qvapo {
namespace {

/// An endpoint's current format, and the client to write it back through.
class DeviceFormat {
public:
    explicit DeviceFormat(LPCWSTR endpointId) : endpointId_(endpointId) {}

    HRESULT read() {
        WAVEFORMATEX* format = nullptr;
        const HRESULT result =
            client_.call([&](auto& policy) { return policy.GetDeviceFormat(endpointId_, FALSE, &format); });
        format_.reset(format);
        return FAILED(result) || (format && asExtensible(*format)) ? result : E_FAIL;
    }

    /// After a successful read().
    WAVEFORMATEXTENSIBLE* operator->() { return reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format_.get()); }

    void setSamples(uint32_t sampleRate, uint16_t bits) {
        format_->nSamplesPerSec = sampleRate;
        format_->wBitsPerSample = bits;
        (*this)->Samples.wValidBitsPerSample = bits;
    }

    HRESULT write() {
        format_->nBlockAlign = static_cast<WORD>(format_->wBitsPerSample * format_->nChannels / 8);
        format_->nAvgBytesPerSec = format_->nBlockAlign * format_->nSamplesPerSec;
        return client_.call(
            [&](auto& policy) { return policy.SetDeviceFormat(endpointId_, format_.get(), nullptr); });
    }

    bool writeSpeakers(const PROPERTYKEY& key, uint32_t speakers) {
        const PropVariant value(speakers);
        return SUCCEEDED(client_.call(
            [&](auto& policy) { return policy.SetPropertyValue(endpointId_, FALSE, key, &value); }));
    }

private:
    LPCWSTR endpointId_;
    PolicyClient client_;
    CoTaskMemPtr<WAVEFORMATEX> format_;
};

/// Reads the endpoint's format and returns operation(format), or else why it could not be read.
template <class Operation>
HRESULT withDeviceFormat(LPCWSTR endpointId, Operation operation) {
    DeviceFormat format(endpointId);
    const HRESULT result = format.read();
    return FAILED(result) ? result : operation(format);
}

}  // namespace

HRESULT GetDeviceChannelMask(LPCWSTR endpointId, uint32_t* mask) {
    return withDeviceFormat(endpointId, [&](DeviceFormat& format) {
        *mask = format->dwChannelMask;
        return S_OK;
    });
}

HRESULT SetDeviceChannelMask(LPCWSTR endpointId, uint32_t mask, uint32_t physicalSpeakers,
                             uint32_t fullRangeSpeakers) {
    if (mask == 0)
        return E_INVALIDARG;
    return withDeviceFormat(endpointId, [&](DeviceFormat& format) {
        format->Format.nChannels = static_cast<WORD>(CountChannels(mask));
        format->dwChannelMask = mask;
        if (const HRESULT result = format.write(); FAILED(result))
            return result;
        const bool recorded = format.writeSpeakers(kPhysicalSpeakersKey, mask & physicalSpeakers) &&
                              format.writeSpeakers(kFullRangeSpeakersKey, mask & fullRangeSpeakers);
        return recorded ? S_OK : S_FALSE;
    });
}

HRESULT SetSpeakerConfiguration(LPCWSTR endpointId, uint32_t mask, BOOL fullRange) {
    return SetDeviceChannelMask(endpointId, mask, mask, fullRange ? mask : speakerBit(kLowFrequency));
}

HRESULT GetDeviceSampleFormat(LPCWSTR endpointId, uint32_t* sampleRate, uint16_t* validBits) {
    GUID subFormat{};
    return GetDeviceFormatDetails(endpointId, sampleRate, validBits, &subFormat);
}

HRESULT SetDeviceSampleFormat(LPCWSTR endpointId, uint32_t sampleRate, uint16_t bits) {
    return withDeviceFormat(endpointId, [&](DeviceFormat& format) {
        format.setSamples(sampleRate, bits);
        const HRESULT result = format.write();
        if (SUCCEEDED(result) || (bits != 8 && bits != 24))
            return result;
        format->Format.wBitsPerSample = bits + 8;
        return format.write();
    });
}

HRESULT GetDeviceFormatDetails(LPCWSTR endpointId, uint32_t* sampleRate, uint16_t* validBits,
                               GUID* subFormat) {
    return withDeviceFormat(endpointId, [&](DeviceFormat& format) {
        *sampleRate = format->Format.nSamplesPerSec;
        *validBits = format->Samples.wValidBitsPerSample;
        *subFormat = format->SubFormat;
        return S_OK;
    });
}

HRESULT SetDeviceFormatDetails(LPCWSTR endpointId, uint32_t sampleRate, uint16_t bits, GUID subFormat) {
    return withDeviceFormat(endpointId, [&](DeviceFormat& format) {
        format.setSamples(sampleRate, bits);
        format->SubFormat = subFormat;
        return format.write();
    });
}

HRESULT SetDefaultAudioEndpoint(LPCWSTR endpointId, ERole role) {
    return PolicyClient().call([&](auto& policy) { return policy.SetDefaultEndpoint(endpointId, role); });
}

HRESULT SetAudioEndpointVisibility(LPCWSTR endpointId, BOOL visible) {
    return PolicyClient().call(
        [&](auto& policy) { return policy.SetEndpointVisibility(endpointId, visible); });
}

}  // namespace qvapo
