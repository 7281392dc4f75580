/*
 * Declares two COM classes that serve the same two interfaces. A common base reports versions and
 * hardware, and each final class supplies both overloads of QuerySupportedEffectList: one class
 * works the answer out for the device described, the other gives a fixed answer and sends its
 * hardware overload on to the endpoint one.
 */
#pragma once

#include "Container/Server/InfoInterfaces.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {

/// What both information classes answer alike. The objects hold no state: any thread may call them.
class CEffectNodeInfoCommon : public ComObject<IEffectNodeInfo, IAPOInfo> {
public:
    HRESULT STDMETHODCALLTYPE GetLumoAlgoVersion(UINT* majorVersion, UINT* minorVersion, UINT* majorBuild,
                                                 UINT* minorBuild) override;
    HRESULT STDMETHODCALLTYPE GetAPOFileVersion(UINT* majorVersion, UINT* minorVersion, UINT* majorBuild,
                                                UINT* minorBuild) override;
    // Null arguments give E_FAIL. An endpoint whose hardware is not recorded still succeeds, with
    // APOINFO_HW_UNKNOWN.
    HRESULT STDMETHODCALLTYPE GetAPOArchitecture(LPWSTR endpointId,
                                                 APOINFO_HW_IDENTIFIER* architecture) override;
};

/// Answers from the chain tables and the endpoint's feature mask.
class CEffectNodeInfo final : public CEffectNodeInfoCommon {
public:
    // For a device in no chain table, returns whatever the lookup of the feature mask gave.
    HRESULT STDMETHODCALLTYPE QuerySupportedEffectList(HardwareInfo hardware, EndpointFormFactor endpoint,
                                                       EDataFlow dataFlow, UINT config, UINT count,
                                                       EffectQuery* queries) override;
    // Returns E_FAIL for a device in no chain table, and also for a lone EFXNODE_TOLVA_CAPABLE
    // query.
    HRESULT STDMETHODCALLTYPE QuerySupportedEffectList(LPWSTR endpointId, UINT config, UINT count,
                                                       EffectQuery* queries) override;
};

/// Answers that every device has EFXNODE_TOLVA_AEC and nothing else.
class CEffectNodeInfoAEC final : public CEffectNodeInfoCommon {
public:
    HRESULT STDMETHODCALLTYPE QuerySupportedEffectList(HardwareInfo, EndpointFormFactor, EDataFlow,
                                                       UINT config, UINT count,
                                                       EffectQuery* queries) override {
        // The other overload reads neither the endpoint id nor the config, so null will do.
        return QuerySupportedEffectList(nullptr, config, count, queries);
    }
    HRESULT STDMETHODCALLTYPE QuerySupportedEffectList(LPWSTR endpointId, UINT config, UINT count,
                                                       EffectQuery* queries) override;
};

}  // namespace qvapo
