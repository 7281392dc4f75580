#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "Module/Keys/Key.h"
#include "Module/PropertyInterfaces.h"
#include "Platform/Audio.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {

/// A container's view of its property stores. It keeps the settings that it has read, answers a few
/// keys from the container's state, and passes each change to the modules that registered for it.
///
/// Any thread may call it, and a sink may call back while it is being notified. The processing thread
/// reads only the cached DirectMode flags, which takes no lock.
class CPropertyMgr final : public ComObject<IAPOPropertyMgr> {
public:
    /// Binds the manager to its stores, any of which may be null. `secondFxStore` holds the settings
    /// that take precedence in headphone mode.
    HRESULT Initialize(IPropertyStore* endpointStore, IPropertyStore* fxStore, IPropertyStore* secondFxStore);

    void SetTavonGeneration(uint32_t generation) { tavonGeneration_ = generation; }

    HRESULT RegisterForNotification(UINT count, const PROPERTYKEY* keys, IAPOEfxModNotifySink* sink) override;
    HRESULT UnregisterForNotification(UINT count, const PROPERTYKEY* keys,
                                      IAPOEfxModNotifySink* sink) override;
    HRESULT GetProperty(PROPERTYKEY key, PROPVARIANT* value) override;

    /// Reads the key anew and tells its sinks. Sets `*stateChanged` if one of them was switched on or
    /// off, and leaves it alone otherwise. Fails if a value to pass on could not be read.
    HRESULT HandlePropertyChange(LPCWSTR deviceId, PROPERTYKEY key, BOOL* stateChanged);

    /// For a change that is not passed on, so that a later read still finds the new value.
    void dropCachedValue(const PROPERTYKEY& key);

    /// Each gives the cached flag or, with `fromStore`, the stored one if there is any.
    HRESULT GetDirectMode(BOOL* value, BOOL fromStore);
    HRESULT GetHavraDirectMode(BOOL* value, BOOL fromStore);
    HRESULT QueryEndpointMode(BOOL* headphoneMode, BOOL fromStore);

    /// Until UnlockFormats, the endpoint's two speaker masks read as far as the stream has those speakers.
    HRESULT LockFormats(uint32_t inMask, uint32_t inChannels, uint32_t outMask, uint32_t outChannels);
    void UnlockFormats();

private:
    struct KeyTraits {
        size_t operator()(const PROPERTYKEY& key) const;
        bool operator()(const PROPERTYKEY& a, const PROPERTYKEY& b) const { return sameKey(a, b); }
    };
    template <class T>
    using KeyMap = std::unordered_map<PROPERTYKEY, T, KeyTraits, KeyTraits>;
    using Sinks = std::vector<ComPtr<IAPOEfxModNotifySink>>;

    /// A store of settings, with the values that have been read from it.
    struct CachedStore {
        ComPtr<IPropertyStore> store;
        KeyMap<PropVariant> values;

        std::optional<PropVariant> read(const PROPERTYKEY& key);
    };

    /// Effects that can raise the level. While any of them is on, so is the look-ahead limiter.
    struct EnableGroup {
        std::span<const Key<bool>> members;
        Key<bool> answerKey;
        VARIANT_BOOL enabled = VARIANT_FALSE;
    };
    static const EnableGroup kGroup1;
    static const EnableGroup kGroup2;

    std::optional<PropVariant> answer(const PROPERTYKEY& key);
    std::optional<PropVariant> LookupValue(const PROPERTYKEY& key);
    std::optional<PropVariant> defaultValue(const PROPERTYKEY& key) const;

    uint32_t speakersWithinLock(const Key<uint32_t>& key);
    void refreshSpeakers();
    bool refreshEnableGroup(EnableGroup& group);
    HRESULT readFlag(const Key<bool>& key, BOOL* flag);
    HRESULT refreshFlag(const Key<bool>& key, std::atomic<BOOL>& flag);

    HRESULT passOnChange(const PROPERTYKEY& key, BOOL* stateChanged);
    HRESULT notifySinks(const PROPERTYKEY& key, const std::optional<PropVariant>& value, BOOL* stateChanged);

    std::recursive_mutex mutex_;
    ComPtr<IPropertyStore> endpointStore_;
    CachedStore fx_;
    CachedStore secondFx_;
    KeyMap<Sinks> registrations_;

    uint32_t formFactor_ = UnknownFormFactor;
    uint32_t lockedMask_ = 0;  ///< 0 while no formats are locked
    uint32_t physicalSpeakers_ = 0;
    uint32_t fullRangeSpeakers_ = 0;
    EnableGroup group1_ = kGroup1;
    EnableGroup group2_ = kGroup2;
    BOOL headphoneMode_ = FALSE;

    std::atomic<uint32_t> tavonGeneration_{0};
    std::atomic<BOOL> directMode_{FALSE};
    std::atomic<BOOL> havraDirectMode_{FALSE};
};

}  // namespace qvapo
