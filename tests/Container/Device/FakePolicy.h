/*
 * Holds one endpoint's format, property stores, role and visibility in memory and offers them
 * through the policy service's COM class. Creating the object registers it, after which code that
 * creates the class receives this very instance, so a test can set switches beforehand and read
 * the outcome from the public members.
 */
#pragma once

#include <cstring>

#include "Container/Device/PolicyClient.h"
#include "Engine/ClassRegistration.h"
#include "Engine/Endpoint.h"
#include "Platform/Apo/MediaType.h"

namespace qvapo::test {

/// Stands in for Windows' policy service, for one endpoint and through one of the two interfaces.
template <class Interface>
class FakePolicy final : public ComObject<Interface> {
public:
    explicit FakePolicy(ComPtr<engine::Endpoint> served) : endpoint(std::move(served)) {}

    HRESULT GetDeviceFormat(LPCWSTR id, BOOL defaultFormat, WAVEFORMATEX** copy) override {
        // The ID is compared by its text, so an equal string at another address is accepted.
        if (id != endpoint->id() || defaultFormat)
            return E_INVALIDARG;
        // An extensible format takes 18 + 22 = 40 bytes, a plain one with cbSize 0 just 18. The
        // caller frees the copy.
        const size_t bytes = sizeof(WAVEFORMATEX) + format.Format.cbSize;
        *copy = static_cast<WAVEFORMATEX*>(std::memcpy(CoTaskMemAlloc(bytes), &format, bytes));
        return S_OK;
    }

    HRESULT SetDeviceFormat(LPCWSTR, const WAVEFORMATEX* wanted, const WAVEFORMATEX*) override {
        // This compares the container size, not the valid bits, so 24 valid bits in a 32-bit
        // container pass when 24 is refused.
        if (wanted->wBitsPerSample == refusedBits)
            return E_INVALIDARG;
        format = *asExtensible(*wanted);
        return S_OK;
    }

    HRESULT GetPropertyValue(LPCWSTR id, BOOL fxStore, const PROPERTYKEY& key, PROPVARIANT* value) override {
        return id == endpoint->id() ? store(fxStore).GetValue(key, value) : E_INVALIDARG;
    }

    HRESULT SetPropertyValue(LPCWSTR, BOOL fxStore, const PROPERTYKEY& key,
                             const PROPVARIANT* value) override {
        // The switch blocks properties only; SetDeviceFormat keeps working, which lets a test
        // produce a partial success.
        return readOnly ? E_ACCESSDENIED : store(fxStore).SetValue(key, *value);
    }

    HRESULT SetDefaultEndpoint(LPCWSTR, ERole newRole) override {
        role = newRole;
        return S_OK;
    }

    HRESULT SetEndpointVisibility(LPCWSTR, BOOL nowVisible) override {
        visible = nowVisible;
        return S_OK;
    }

    engine::PropertyStore& store(BOOL fxStore) const {
        return endpoint->store(fxStore ? engine::Store::Effects : engine::Store::Endpoint);
    }

    const ComPtr<engine::Endpoint> endpoint;
    WAVEFORMATEXTENSIBLE format = makeExtensibleFormat(KSDATAFORMAT_SUBTYPE_PCM, 48000, 2, 16, 0x3);
    WORD refusedBits = 0;
    bool readOnly = false;
    ERole role = eConsole;
    BOOL visible = TRUE;

private:
    // Declared last, so the other members exist before the class can be created and the
    // registration is withdrawn before they are destroyed.
    const engine::ClassRegistration registration_{CLSID_PolicyConfigClient, [this] { return ComPtr(this); }};
};

}  // namespace qvapo::test
