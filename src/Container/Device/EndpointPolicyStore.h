#pragma once

#include "Platform/Com/Guid.h"

namespace qvapo {

/// The properties of an endpoint that is known only by its id, reached through the policy service.
struct IEndpointPolicyStore : IUnknown {
    static constexpr IID kIid = makeGuid("{D81A7E53-D02A-4922-975E-07B48FFB21FC}");

    virtual HRESULT STDMETHODCALLTYPE GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const PROPERTYKEY& key, const PROPVARIANT* value) = 0;
};

/// Opens the endpoint's own properties or, with `fxStore`, those of its effects.
HRESULT OpenPolicyStore(BOOL fxStore, LPCWSTR endpointId, IEndpointPolicyStore** store);

inline HRESULT OpenEndpointPolicyStore(LPCWSTR endpointId, IEndpointPolicyStore** store) {
    return OpenPolicyStore(FALSE, endpointId, store);
}

inline HRESULT OpenFxPolicyStore(LPCWSTR endpointId, IEndpointPolicyStore** store) {
    return OpenPolicyStore(TRUE, endpointId, store);
}

}  // namespace qvapo
