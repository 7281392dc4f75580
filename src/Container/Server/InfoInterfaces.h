#pragma once

// How control software asks, before any audio runs, which effects a device would get. Each query takes
// `count` entries with their node kinds filled in, and sets IsSupported in each.

#include "Container/Identifiers.h"
#include "Platform/Audio.h"

namespace qvapo {

/// For a device that is known by its hardware.
struct IEffectNodeInfo : IUnknown {
    static constexpr IID kIid = makeGuid("{6425B483-8BCE-4EC0-96FF-4964C32F867E}");

    virtual HRESULT STDMETHODCALLTYPE QuerySupportedEffectList(HardwareInfo hardware,
                                                               EndpointFormFactor endpoint,
                                                               EDataFlow dataFlow, UINT config, UINT count,
                                                               EffectQuery* queries) = 0;
};

/// For an endpoint that is known by its id.
struct IAPOInfo : IUnknown {
    static constexpr IID kIid = makeGuid("{9B4AC060-AFD5-42D9-B9BF-7C74DF11BBBB}");

    virtual HRESULT STDMETHODCALLTYPE GetLumoAlgoVersion(UINT* majorVersion, UINT* minorVersion,
                                                         UINT* majorBuild, UINT* minorBuild) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAPOFileVersion(UINT* majorVersion, UINT* minorVersion,
                                                        UINT* majorBuild, UINT* minorBuild) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAPOArchitecture(LPWSTR endpointId,
                                                         APOINFO_HW_IDENTIFIER* architecture) = 0;
    virtual HRESULT STDMETHODCALLTYPE QuerySupportedEffectList(LPWSTR endpointId, UINT config, UINT count,
                                                               EffectQuery* queries) = 0;
};

}  // namespace qvapo
