#pragma once

#include <cstdint>
#include <vector>

#include "Module/PropertyInterfaces.h"
#include "Module/SparsePropStore.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {

/// A property manager over a store in memory, for running modules where there is no endpoint.
/// For one thread: sinks are called on the one that sets the property.
class VirtualPropertyManager final : public ComObject<IAPOPropertyMgr> {
public:
    HRESULT RegisterForNotification(UINT count, const PROPERTYKEY* keys, IAPOEfxModNotifySink* sink) override;
    HRESULT UnregisterForNotification(UINT count, const PROPERTYKEY* keys,
                                      IAPOEfxModNotifySink* sink) override;
    HRESULT GetProperty(PROPERTYKEY key, PROPVARIANT* value) override;

    /// Stores a value and notifies the key's sinks, in the order in which they registered.
    void setProperty(const PROPERTYKEY& key, const PROPVARIANT& value);
    void notifyChanged(const PROPERTYKEY& key);

    void registerKeyForSink(const PROPERTYKEY& key, IAPOEfxModNotifySink* sink);
    void unregisterKeyForSink(const PROPERTYKEY& key, IAPOEfxModNotifySink* sink);

    // What a container asks of its manager, so that this one can take its place. No direct mode is ever on.
    void SetTavonGeneration(uint32_t generation) { tavonGeneration_ = generation; }
    HRESULT GetDirectMode(BOOL* value, BOOL fromStore);
    HRESULT GetHavraDirectMode(BOOL* value, BOOL fromStore) { return GetDirectMode(value, fromStore); }
    HRESULT LockFormats(uint32_t inMask, uint32_t inChannels, uint32_t outMask, uint32_t outChannels);
    void UnlockFormats() { lockedMask_ = 0; }

    uint32_t tavonGeneration() const { return tavonGeneration_; }
    uint32_t lockedMask() const { return lockedMask_; }

private:
    using Sinks = std::vector<ComPtr<IAPOEfxModNotifySink>>;

    /// Null for a key that has never been registered.
    Sinks* sinksOf(const PROPERTYKEY& key);

    SparsePropStore store_;
    std::vector<std::pair<PROPERTYKEY, Sinks>> registrations_;
    uint32_t tavonGeneration_ = 0;
    uint32_t lockedMask_ = 0;
};

}  // namespace qvapo
