#pragma once

// Wave formats, property stores, audio endpoints and their topology: the compiler's own on Windows,
// ours on Linux.

#include "Platform/Com/Guid.h"

#ifdef _WIN32
// clang-format off
#include <mmreg.h>  // before ksmedia.h
#include <ks.h>
#include <ksmedia.h>
#include <audioapotypes.h>  // has no include guard, so only this file includes it
#include <propsys.h>
#include <servprov.h>
#include <mmdeviceapi.h>
#include <devicetopology.h>
#include <endpointvolume.h>
// clang-format on
#undef HDMI
#else
#include "Platform/Posix/Devices.h"
#include "Platform/Posix/WaveFormats.h"
#endif

namespace qvapo {

static_assert(sizeof(WAVEFORMATEX) == 18 && sizeof(WAVEFORMATEXTENSIBLE) == 40 && sizeof(KSDATAFORMAT) == 64);

// MinGW declares most of these but has no library that defines them. Inside our namespace, these
// definitions hide its declarations.

inline constexpr CLSID CLSID_MMDeviceEnumerator = makeGuid("{BCDE0395-E52F-467C-8E3D-C4579291692E}");

inline constexpr GUID kAudioEndpointKeys = makeGuid("{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}");
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_FormFactor{kAudioEndpointKeys, 0};
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_PhysicalSpeakers{kAudioEndpointKeys, 3};
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_FullRangeSpeakers{kAudioEndpointKeys, 6};
inline constexpr PROPERTYKEY PKEY_Device_FriendlyName{makeGuid("{A45C254E-DF1C-4EFD-8020-67D146A850E0}"), 14};

/// The subtype of an extensible format that stands for a plain format's tag.
constexpr GUID subtypeOfTag(WORD tag) {
    GUID subtype = makeGuid("{00000000-0000-0010-8000-00AA00389B71}");
    subtype.Data1 = tag;
    return subtype;
}

inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = subtypeOfTag(WAVE_FORMAT_PCM);
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = subtypeOfTag(WAVE_FORMAT_IEEE_FLOAT);
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL = subtypeOfTag(WAVE_FORMAT_DOLBY_AC3_SPDIF);

inline constexpr GUID KSDATAFORMAT_TYPE_AUDIO = makeGuid("{73647561-0000-0010-8000-00AA00389B71}");
inline constexpr GUID KSDATAFORMAT_SPECIFIER_WAVEFORMATEX =
    makeGuid("{05589F81-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID KSDATAFORMAT_SPECIFIER_DSOUND = makeGuid("{518590A2-A184-11D0-8522-00C04FD9BAF3}");

}  // namespace qvapo
