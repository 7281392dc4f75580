#include "Container/Device/EndpointPolicyStore.h"

#include <string>

#include "Container/Device/PolicyClient.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {
namespace {

class CEndpointPolicyStore final : public ComObject<IEndpointPolicyStore> {
public:
    CEndpointPolicyStore(PolicyClient client, LPCWSTR endpointId, BOOL fxStore)
        : endpointId_(endpointId), client_(std::move(client)), fxStore_(fxStore) {}

    HRESULT STDMETHODCALLTYPE GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
        return client_.call(
            [&](auto& policy) { return policy.GetPropertyValue(endpointId_.c_str(), fxStore_, key, value); });
    }

    HRESULT STDMETHODCALLTYPE SetValue(const PROPERTYKEY& key, const PROPVARIANT* value) override {
        return client_.call(
            [&](auto& policy) { return policy.SetPropertyValue(endpointId_.c_str(), fxStore_, key, value); });
    }

private:
    std::wstring endpointId_;
    PolicyClient client_;
    BOOL fxStore_;
};

}  // namespace

HRESULT OpenPolicyStore(BOOL fxStore, LPCWSTR endpointId, IEndpointPolicyStore** store) {
    if (!endpointId || !store)
        return E_POINTER;
    *store = nullptr;
    const PolicyClient client;
    if (FAILED(client.status()))
        return client.status();
    return guarded([&] {
        *store = makeCom<CEndpointPolicyStore>(client, endpointId, fxStore).detach();
        return S_OK;
    });
}

}  // namespace qvapo
