#pragma once

#include "Platform/Com/Guid.h"

namespace qvapo {

/// How a module hears of changed settings. Never called on the processing thread.
struct IAPOEfxModNotifySink : IUnknown {
    static constexpr IID kIid = makeGuid("{E8F2A665-D575-4101-89C5-B5C3E199ABFC}");

    /// Sets `*stateChanged` if the change switches the effect on or off; may leave it alone otherwise.
    virtual HRESULT OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) = 0;
};

/// Where a module reads its settings. Values change only in the stores behind it.
struct IAPOPropertyMgr : IUnknown {
    static constexpr IID kIid = makeGuid("{6BC0EBCD-8C10-4BC7-8608-73151E4BCE37}");

    /// S_OK at once for a count of 0, whatever the pointers; else E_POINTER for null keys or a null sink.
    virtual HRESULT RegisterForNotification(UINT count, const PROPERTYKEY* keys,
                                            IAPOEfxModNotifySink* sink) = 0;
    /// The same for a count of 0 and for null keys; a sink that is not registered is no fault.
    virtual HRESULT UnregisterForNotification(UINT count, const PROPERTYKEY* keys,
                                              IAPOEfxModNotifySink* sink) = 0;

    /// Fails if the key has no value; E_POINTER for a null `value`. The caller initialises `*value` and
    /// clears it afterwards.
    virtual HRESULT GetProperty(PROPERTYKEY key, PROPVARIANT* value) = 0;
};

}  // namespace qvapo
