#pragma once

// Reading and changing an endpoint's device format and settings, by its id. Each call stands alone.
// The format functions give E_FAIL for a device whose format is not extensible.

#include <cstdint>

#include "Platform/Audio.h"

namespace qvapo {

HRESULT GetDeviceChannelMask(LPCWSTR endpointId, uint32_t* mask);

/// Also records which of the mask's speakers are there and which reproduce bass. S_FALSE if the format
/// was set but those two could not be.
HRESULT SetDeviceChannelMask(LPCWSTR endpointId, uint32_t mask, uint32_t physicalSpeakers,
                             uint32_t fullRangeSpeakers);

/// All speakers of the mask are there; all of them reproduce bass, or only the subwoofer does.
HRESULT SetSpeakerConfiguration(LPCWSTR endpointId, uint32_t mask, BOOL fullRange);

HRESULT GetDeviceSampleFormat(LPCWSTR endpointId, uint32_t* sampleRate, uint16_t* validBits);

/// A device that refuses packed 8- or 24-bit samples is offered them in the next larger container.
HRESULT SetDeviceSampleFormat(LPCWSTR endpointId, uint32_t sampleRate, uint16_t bits);

HRESULT GetDeviceFormatDetails(LPCWSTR endpointId, uint32_t* sampleRate, uint16_t* validBits,
                               GUID* subFormat);
HRESULT SetDeviceFormatDetails(LPCWSTR endpointId, uint32_t sampleRate, uint16_t bits, GUID subFormat);

HRESULT SetDefaultAudioEndpoint(LPCWSTR endpointId, ERole role);
HRESULT SetAudioEndpointVisibility(LPCWSTR endpointId, BOOL visible);

}  // namespace qvapo
