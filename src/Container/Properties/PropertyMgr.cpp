#include "Container/Properties/PropertyMgr.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <numeric>

#include "Container/Properties/StoreValue.h"
#include "Module/EfxFormat.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/DeviceKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/Keys/VoiceEffectsKeys.h"

namespace qvapo {
namespace {

/// The switches of the effects that are built on streaming objects.
constexpr Key<bool> kGroup1Members[] = {
    PKEY_QV_Tavon_2.at<bool>(0),
    PKEY_QV_Tavon_2.at<bool>(1),
    PKEY_QV_Tavon_2.at<bool>(2),
    PKEY_QV_Tavon_3.at<bool>(0),
    QVPKEY_EQ_Enable,
    PKEY_QV_Tavon_4.at<bool>(0),
    PKEY_QV_BassManagement_1.at<bool>(0),
    kReverbEnableKey,
    QVPKEY_Vantrix_Enable,
    QVPKEY_Dunor_Enable,
    kVoiceEnableKey,
    PKEY_QV_PropMgr99,
    kMicBoostEnableKey,
};

/// The switches of the effects that are built on cores.
constexpr Key<bool> kGroup2Members[] = {
    PKEY_QV_Tavon3D_4,
    PKEY_QV_Tavon3D_8,
    PKEY_QV_Tavon3D_7,
    QVPKEY_ORIM_Vantrix_Enable,
    QVPKEY_ORIM_GraphicEQ_Enable,
    PKEY_QV_EndpointBass,
    PKEY_QV_MatrixEncoder_1,
    PKEY_QV_SpeakerEQ_1,
    QVPKEY_ORIM_Calibrator_Enable,
    QVPKEY_ORIM_Limiter_Enable,
    QVPKEY_ORIM_BandCombine_Enable,
    QVPKEY_ORIM_BandSplit_Enable,
};

/// A VT_BOOL with exactly this bit pattern, which need not be VARIANT_TRUE.
PropVariant rawBool(VARIANT_BOOL bits) {
    PropVariant value(false);
    value.boolVal = bits;
    return value;
}

/// A store answers a key that it does not hold with success and an empty value.
std::optional<PropVariant> readIfPresent(IPropertyStore* store, const PROPERTYKEY& key) {
    PropVariant value;
    if (!store || FAILED(store->GetValue(key, value.put())) || value.vt == VT_EMPTY || value.vt == VT_NULL)
        return std::nullopt;
    return value;
}

}  // namespace

constinit const CPropertyMgr::EnableGroup CPropertyMgr::kGroup1{kGroup1Members, kEnableGroup1Key};
constinit const CPropertyMgr::EnableGroup CPropertyMgr::kGroup2{kGroup2Members, kEnableGroup2Key};

size_t CPropertyMgr::KeyTraits::operator()(const PROPERTYKEY& key) const {
    const auto words = std::bit_cast<std::array<uint32_t, 5>>(key);
    return std::accumulate(words.begin(), words.end(), 0u, std::bit_xor());
}

std::optional<PropVariant> CPropertyMgr::CachedStore::read(const PROPERTYKEY& key) {
    if (const auto cached = values.find(key); cached != values.end())
        return cached->second;
    auto value = readIfPresent(store.get(), key);
    if (value)
        values.emplace(key, *value);
    return value;
}

HRESULT CPropertyMgr::Initialize(IPropertyStore* endpointStore, IPropertyStore* fxStore,
                                 IPropertyStore* secondFxStore) {
    return guarded([&] {
        const std::lock_guard lock(mutex_);
        endpointStore_ = endpointStore;
        fx_ = {fxStore};
        secondFx_ = {secondFxStore};

        formFactor_ = readStoreValue(endpointStore, kFormFactorKey).value_or(formFactor_);
        QueryEndpointMode(&headphoneMode_, TRUE);
        refreshSpeakers();
        refreshEnableGroup(group1_);
        refreshEnableGroup(group2_);
        refreshFlag(PKEY_QV_DirectMode, directMode_);
        refreshFlag(PKEY_QV_Havra_DirectMode, havraDirectMode_);
        return S_OK;
    });
}

HRESULT CPropertyMgr::RegisterForNotification(UINT count, const PROPERTYKEY* keys,
                                              IAPOEfxModNotifySink* sink) {
    if (count == 0)
        return S_OK;
    if (!keys || !sink)
        return E_POINTER;
    const std::lock_guard lock(mutex_);
    HRESULT status = S_OK;
    for (const PROPERTYKEY& key : std::span(keys, count)) {
        const HRESULT added = guarded([&] {
            const auto entry = registrations_.find(key);
            if (entry == registrations_.end())
                registrations_.emplace(key, Sinks{sink});
            else if (std::ranges::count(entry->second, sink, &Sinks::value_type::get) == 0)
                entry->second.emplace_back(sink);
            else
                return S_FALSE;
            return S_OK;
        });
        if (added != S_OK)
            status = added;
    }
    return status;
}

HRESULT CPropertyMgr::UnregisterForNotification(UINT count, const PROPERTYKEY* keys,
                                                IAPOEfxModNotifySink* sink) {
    if (count == 0)
        return S_OK;
    if (!keys)
        return E_POINTER;
    const std::lock_guard lock(mutex_);
    HRESULT status = S_OK;
    for (const PROPERTYKEY& key : std::span(keys, count)) {
        const auto entry = registrations_.find(key);
        if (entry == registrations_.end() ||
            std::erase_if(entry->second, [sink](const auto& held) { return held.get() == sink; }) == 0)
            status = S_FALSE;
        else if (entry->second.empty())
            registrations_.erase(entry);
    }
    return status;
}

HRESULT CPropertyMgr::GetProperty(PROPERTYKEY key, PROPVARIANT* value) {
    if (!value)
        return E_POINTER;
    return guarded([&] {
        const std::lock_guard lock(mutex_);
        auto found = answer(key);
        if (!found)
            return E_FAIL;
        *value = found->detach();
        return S_OK;
    });
}

std::optional<PropVariant> CPropertyMgr::answer(const PROPERTYKEY& key) {
    if (sameKey(key, PKEY_QV_Tavon_1))
        return tavonGeneration_.load();
    if (sameKey(key, QVPKEY_Limiter_Enable))
        return rawBool(static_cast<VARIANT_BOOL>(group1_.enabled | group2_.enabled));
    for (const EnableGroup* group : {&group1_, &group2_})
        if (sameKey(key, group->answerKey))
            return rawBool(group->enabled);
    if (lockedMask_ != 0 && sameKey(key, kPhysicalSpeakersKey))
        return physicalSpeakers_;
    if (lockedMask_ != 0 && sameKey(key, kFullRangeSpeakersKey))
        return fullRangeSpeakers_;
    return LookupValue(key);
}

std::optional<PropVariant> CPropertyMgr::LookupValue(const PROPERTYKEY& key) {
    if (headphoneMode_)
        if (auto value = secondFx_.read(key))
            return value;
    if (auto value = fx_.read(key))
        return value;
    // Never cached: not every change of the endpoint's own store is passed on to the manager.
    if (auto value = readIfPresent(endpointStore_.get(), key))
        return value;
    return defaultValue(key);
}

std::optional<PropVariant> CPropertyMgr::defaultValue(const PROPERTYKEY& key) const {
    const bool headphones = formFactor_ == Headphones;
    if (sameKey(key, PKEY_QV_SharedEnable))
        return rawBool(headphones ? 1 : 0);
    if (sameKey(key, QVPKEY_ORIM_Speaker_Mode))
        return headphones ? kSpeakerModeHeadphones : kSpeakerModeAsStream;
    return std::nullopt;
}

uint32_t CPropertyMgr::speakersWithinLock(const Key<uint32_t>& key) {
    const auto stored = LookupValue(key);
    return lockedMask_ & (stored && stored->vt == VT_UI4 ? stored->ulVal : lockedMask_);
}

void CPropertyMgr::refreshSpeakers() {
    physicalSpeakers_ = speakersWithinLock(kPhysicalSpeakersKey);
    fullRangeSpeakers_ = speakersWithinLock(kFullRangeSpeakersKey);
}

/// Returns whether the group's flag changed.
bool CPropertyMgr::refreshEnableGroup(EnableGroup& group) {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    for (auto member = group.members.begin(); !enabled && member != group.members.end(); ++member)
        if (const auto value = LookupValue(*member); value && value->vt == VT_BOOL)
            enabled = value->boolVal;
    return std::exchange(group.enabled, enabled) != enabled;
}

HRESULT CPropertyMgr::readFlag(const Key<bool>& key, BOOL* flag) {
    PropVariant value;
    const HRESULT result = GetProperty(key, value.put());
    if (value.vt == VT_BOOL)
        *flag = value.boolVal;
    return result;
}

HRESULT CPropertyMgr::refreshFlag(const Key<bool>& key, std::atomic<BOOL>& flag) {
    BOOL value = flag;
    const HRESULT result = readFlag(key, &value);
    flag = value;
    return result;
}

HRESULT CPropertyMgr::GetDirectMode(BOOL* value, BOOL fromStore) {
    if (fromStore)
        return readFlag(PKEY_QV_DirectMode, value);
    *value = directMode_;
    return S_OK;
}

HRESULT CPropertyMgr::GetHavraDirectMode(BOOL* value, BOOL fromStore) {
    if (fromStore)
        return readFlag(PKEY_QV_Havra_DirectMode, value);
    *value = havraDirectMode_;
    return S_OK;
}

HRESULT CPropertyMgr::QueryEndpointMode(BOOL* headphoneMode, BOOL fromStore) {
    const std::lock_guard lock(mutex_);
    if (!fromStore) {
        *headphoneMode = headphoneMode_;
        return S_OK;
    }
    PropVariant value;
    const HRESULT result = GetProperty(QVPKEY_ORIM_Speaker_Mode, value.put());
    if (const auto mode = valueOf<uint32_t>(value))
        *headphoneMode = *mode == kSpeakerModeHeadphones;
    return result;
}

void CPropertyMgr::dropCachedValue(const PROPERTYKEY& key) {
    const std::lock_guard lock(mutex_);
    fx_.values.erase(key);
    secondFx_.values.erase(key);
}

HRESULT CPropertyMgr::HandlePropertyChange(LPCWSTR /*deviceId*/, PROPERTYKEY key, BOOL* stateChanged) {
    return guarded([&] {
        const std::lock_guard lock(mutex_);
        dropCachedValue(key);
        return passOnChange(key, stateChanged);
    });
}

HRESULT CPropertyMgr::passOnChange(const PROPERTYKEY& key, BOOL* stateChanged) {
    const auto isKey = [&key](const PROPERTYKEY& other) { return sameKey(key, other); };
    HRESULT result = S_OK;
    BOOL headphoneMode = headphoneMode_;
    if (isKey(kPhysicalSpeakersKey) || isKey(kFullRangeSpeakersKey))
        refreshSpeakers();
    else if (isKey(PKEY_QV_DirectMode))
        result = refreshFlag(PKEY_QV_DirectMode, directMode_);
    else if (isKey(PKEY_QV_Havra_DirectMode))
        result = refreshFlag(PKEY_QV_Havra_DirectMode, havraDirectMode_);
    else if (isKey(QVPKEY_ORIM_Speaker_Mode))
        QueryEndpointMode(&headphoneMode, TRUE);

    const EnableGroup* changedGroup = nullptr;
    for (EnableGroup* group : {&group1_, &group2_})
        if (std::ranges::any_of(group->members, isKey) && refreshEnableGroup(*group))
            changedGroup = group;

    // The mode follows only when a module listens for it, and after the value was read in the old one.
    if (registrations_.contains(key)) {
        const auto value = answer(key);
        headphoneMode_ = headphoneMode;
        result = notifySinks(key, value, stateChanged);
    }
    if (changedGroup)
        for (const Key<bool>& derived : {changedGroup->answerKey, QVPKEY_Limiter_Enable})
            if (registrations_.contains(derived))
                result = notifySinks(derived, answer(derived), stateChanged);
    return result;
}

HRESULT CPropertyMgr::notifySinks(const PROPERTYKEY& key, const std::optional<PropVariant>& value,
                                  BOOL* stateChanged) {
    if (!value)
        return E_FAIL;
    const Sinks sinks = registrations_.at(key);  // a copy: a sink may unregister from its callback
    BOOL changed = FALSE;
    for (const auto& sink : sinks) {
        sink->OnPropertyChanged(key, &*value, &changed);
        if (changed)
            *stateChanged = TRUE;
    }
    return S_OK;
}

HRESULT CPropertyMgr::LockFormats(uint32_t inMask, uint32_t inChannels, uint32_t outMask,
                                  uint32_t outChannels) {
    const std::lock_guard lock(mutex_);
    if (outMask != 0)
        lockedMask_ = outMask;
    else if (inMask != 0 && inChannels == outChannels)
        lockedMask_ = inMask;
    else
        lockedMask_ = DefaultChannelMask(outChannels);

    BOOL stateChanged = FALSE;
    HandlePropertyChange(nullptr, kPhysicalSpeakersKey, &stateChanged);
    return HandlePropertyChange(nullptr, kFullRangeSpeakersKey, &stateChanged);
}

void CPropertyMgr::UnlockFormats() {
    const std::lock_guard lock(mutex_);
    lockedMask_ = physicalSpeakers_ = fullRangeSpeakers_ = 0;
}

}  // namespace qvapo
