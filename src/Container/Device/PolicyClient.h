#pragma once

// Windows' audio policy service keeps every endpoint's device format, properties, default role and
// visibility. Its in-process client has one of two interfaces, depending on the version of Windows.

#include "Platform/Audio.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

inline constexpr CLSID CLSID_PolicyConfigClient = makeGuid("{294935CE-F637-4E7C-A41B-AB255460B862}");

// NOLINTBEGIN(bugprone-virtual-near-miss): the placeholders are alike by design

/// The methods that both interfaces begin with. Those that we never call only hold their slots.
struct IPolicyConfigHead : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE unusedSlot3() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetDeviceFormat(LPCWSTR id, BOOL defaultFormat,
                                                      WAVEFORMATEX** format) = 0;
};

struct IPolicyConfigLongHead : IPolicyConfigHead {
    virtual HRESULT STDMETHODCALLTYPE unusedSlot5() { return E_NOTIMPL; }
};

/// The methods that both interfaces end with.
template <class Head>
struct IPolicyConfigTail : Head {
    virtual HRESULT STDMETHODCALLTYPE SetDeviceFormat(LPCWSTR id, const WAVEFORMATEX* endpointFormat,
                                                      const WAVEFORMATEX* mixFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE unusedSlotA() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE unusedSlotB() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE unusedSlotC() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE unusedSlotD() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(LPCWSTR id, BOOL fxStore, const PROPERTYKEY& key,
                                                       PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(LPCWSTR id, BOOL fxStore, const PROPERTYKEY& key,
                                                       const PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(LPCWSTR id, ERole role) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEndpointVisibility(LPCWSTR id, BOOL visible) = 0;
};

// NOLINTEND(bugprone-virtual-near-miss)

struct IPolicyConfigA : IPolicyConfigTail<IPolicyConfigHead> {
    static constexpr IID kIid = makeGuid("{568B9108-44BF-40B4-9006-86AFE5B5A620}");
};

struct IPolicyConfigB : IPolicyConfigTail<IPolicyConfigLongHead> {
    static constexpr IID kIid = makeGuid("{F8679F50-850A-41CF-9C72-430F290290C8}");
};

/// A client of the policy service, through whichever interface this Windows has.
class PolicyClient {
public:
    PolicyClient() : status_(create(a_)) {
        if (FAILED(status_))
            status_ = create(b_);
    }

    /// Why there is no client, or else success.
    HRESULT status() const { return status_; }

    /// Returns operation(interface), or the reason why there is no client.
    template <class Operation>
    HRESULT call(Operation operation) const {
        if (FAILED(status_))
            return status_;
        return a_ ? operation(*a_) : operation(*b_);
    }

private:
    template <class Interface>
    static HRESULT create(ComPtr<Interface>& client) {
        return CoCreateInstance(CLSID_PolicyConfigClient, nullptr, CLSCTX_INPROC_SERVER, iidOf<Interface>(),
                                client.putVoid());
    }

    ComPtr<IPolicyConfigA> a_;
    ComPtr<IPolicyConfigB> b_;
    HRESULT status_;
};

}  // namespace qvapo
