/*
 * Tests the property manager on its own, with three in-memory stores for the endpoint, the effects
 * and the second set of effects. Writing to a store alone leaves the manager unaware, whereas the
 * fixture's change also calls HandlePropertyChange; the difference between the two shows what the
 * manager keeps and when it looks again. Sinks record what they hear and can call back into the
 * manager from within a notification. Stores may be filled before initialize, which hands them
 * over.
 */
#include "Container/Properties/PropertyMgr.h"

#include <gtest/gtest.h>

#include <functional>

#include "Engine/PropertyStore.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/DeviceKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Support/NullPointers.h"

namespace qvapo::test {
namespace {

constexpr Key<uint32_t> kLevel{"{11111111-2222-3333-4444-555555555555}", 0};
constexpr Key<uint32_t> kOther{kLevel.fmtid, 1};

/// The property id and the value of a notification; a flag counts as 0 or 1.
using Heard = std::vector<std::pair<DWORD, uint32_t>>;

struct Sink final : ComObject<IAPOEfxModNotifySink> {
    HRESULT OnPropertyChanged(PROPERTYKEY key, const PROPVARIANT* value, BOOL* stateChanged) override {
        // Notes the value before running onChange, so the record is complete even if the callback
        // unregisters this sink.
        heard.emplace_back(key.pid, value->vt == VT_BOOL ? value->boolVal != 0 : value->ulVal);
        *stateChanged = switches;
        if (onChange)
            onChange();
        return S_OK;
    }

    Heard heard;
    BOOL switches = FALSE;
    std::function<void()> onChange;
};

class PropertyMgr : public testing::Test {
protected:
    using Store = ComPtr<engine::PropertyStore>;

    // Kept apart from the fixture's construction so that a test can first write the values that
    // the manager should find at the start.
    void initialize() { ASSERT_EQ(manager->Initialize(endpoint.get(), fx.get(), second.get()), S_OK); }

    template <class T>
    std::optional<T> read(const Key<T>& key) {
        PropVariant value;
        return SUCCEEDED(manager->GetProperty(key, value.put())) ? valueOf<T>(value) : std::nullopt;
    }

    static void write(const Store& store, const PROPERTYKEY& key, const PropVariant& value) {
        store->write(key, value);
    }

    /// Returns whether a sink reported a change of state.
    bool change(const Store& store, const PROPERTYKEY& key, const PropVariant& value) {
        write(store, key, value);
        // Starts at FALSE, so TRUE can only come from the manager passing on a sink's report.
        BOOL stateChanged = FALSE;
        manager->HandlePropertyChange(nullptr, key, &stateChanged);
        return stateChanged;
    }

    ComPtr<Sink> listen(const std::vector<PROPERTYKEY>& keys) {
        auto sink = makeCom<Sink>();
        EXPECT_EQ(manager->RegisterForNotification(keys.size(), keys.data(), sink.get()), S_OK);
        return sink;
    }

    Store endpoint = makeCom<engine::PropertyStore>();
    Store fx = makeCom<engine::PropertyStore>();
    Store second = makeCom<engine::PropertyStore>();
    ComPtr<CPropertyMgr> manager = makeCom<CPropertyMgr>();
};

TEST_F(PropertyMgr, KeepsEffectValuesUntilNotifiedButNotThoseOfTheEndpoint) {
    initialize();
    EXPECT_EQ(read(kLevel), std::nullopt);

    // The endpoint's value is the fallback while the effects store has none, and it is read afresh
    // each time.
    write(endpoint, kLevel, 1u);
    EXPECT_EQ(read(kLevel), 1u);
    write(endpoint, kLevel, 2u);
    EXPECT_EQ(read(kLevel), 2u);

    write(fx, kLevel, 3u);
    EXPECT_EQ(read(kLevel), 3u);
    write(fx, kLevel, 4u);
    // Still 3, because the bare write of 4 told the manager nothing.
    EXPECT_EQ(read(kLevel), 3u);
    change(fx, kLevel, 5u);
    EXPECT_EQ(read(kLevel), 5u);
    // An empty value removes the effect setting, so the read falls back to the 2 in the endpoint
    // store.
    change(fx, kLevel, {});
    EXPECT_EQ(read(kLevel), 2u);
}

TEST_F(PropertyMgr, DefaultsFollowTheFormFactor) {
    // Without any store there is no form factor to read, which leaves the speaker mode at 0 and
    // sharing off.
    ASSERT_EQ(manager->Initialize(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(read(QVPKEY_ORIM_Speaker_Mode), 0u);
    EXPECT_EQ(read(PKEY_QV_SharedEnable), false);

    // Has to precede the second initialisation, after which the headphone defaults apply.
    write(endpoint, kFormFactorKey, uint32_t{Headphones});
    initialize();
    EXPECT_EQ(read(QVPKEY_ORIM_Speaker_Mode), 2u);
    EXPECT_EQ(read(PKEY_QV_SharedEnable), true);
}

TEST_F(PropertyMgr, HeadphoneModePrefersTheSecondStoreAndFollowsOnlyForAListener) {
    write(fx, kLevel, 1u);
    write(fx, kOther, 7u);
    write(second, kLevel, 2u);
    initialize();
    change(fx, QVPKEY_ORIM_Speaker_Mode, 2u);
    // Mode 2 is stored but nobody listens for it, so the value still comes from the first effects
    // store.
    EXPECT_EQ(read(kLevel), 1u);

    const auto sink = listen({QVPKEY_ORIM_Speaker_Mode});
    std::optional<uint32_t> seenBySink;
    // Reads from inside the notification, which shows that the manager has switched stores before
    // it calls its sinks.
    sink->onChange = [&] { seenBySink = read(kLevel); };
    change(fx, QVPKEY_ORIM_Speaker_Mode, 2u);
    EXPECT_EQ(seenBySink, 2u);
    // The second store has no value for this key, so the first one still answers.
    EXPECT_EQ(read(kOther), 7u);

    change(fx, QVPKEY_ORIM_Speaker_Mode, 1u);
    EXPECT_EQ(seenBySink, 1u);
}

TEST_F(PropertyMgr, NotifiesEachSinkOnceUntilItUnregisters) {
    initialize();
    const auto first = listen({kLevel});
    const auto last = listen({kLevel, kOther});
    EXPECT_EQ(manager->RegisterForNotification(1, &kLevel, first.get()), S_FALSE);

    EXPECT_FALSE(change(fx, kLevel, 1u));
    first->switches = TRUE;
    // Unregisters from within the callback, so the manager must cope with its list of sinks
    // changing while it notifies them. The sink registered after this one must still hear the same
    // change.
    first->onChange = [&] { EXPECT_EQ(manager->UnregisterForNotification(1, &kLevel, first.get()), S_OK); };
    EXPECT_TRUE(change(fx, kLevel, 2u)) << "a later sink must not take back an earlier one's report";
    change(fx, kLevel, 3u);
    // The key has no value after this change, so the sink registered for it is not called.
    change(fx, kOther, {});

    EXPECT_EQ(first->heard, (Heard{{0, 1}, {0, 2}}));
    EXPECT_EQ(last->heard, (Heard{{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(manager->UnregisterForNotification(1, &kLevel, first.get()), S_FALSE);
    // One reference is held by the local pointer and one was just added; a third would belong to
    // the manager.
    EXPECT_EQ(first->AddRef(), 2u) << "the manager still holds the sink";
    first->Release();
}

TEST_F(PropertyMgr, RefusesNullPointersAndStillNotifiesItsSinks) {
    write(fx, kLevel, 1u);
    initialize();
    const auto sink = makeCom<Sink>();
    expectRefusesNullPointers(*manager, kLevel, sink.get());

    ASSERT_EQ(manager->RegisterForNotification(1, &kLevel, sink.get()), S_OK);
    change(fx, kLevel, 2u);  // would call a null sink, had one been kept
    EXPECT_EQ(sink->heard, (Heard{{0, 2}}));
}

TEST_F(PropertyMgr, TheLimiterIsOnWhileAnyEffectOfEitherGroupIs) {
    const Key<bool> reverb = PKEY_QV_Reverb_1.at<bool>(0);
    write(fx, reverb, true);
    initialize();
    EXPECT_EQ(read(QVPKEY_Limiter_Enable), true);
    EXPECT_EQ(read(kEnableGroup1Key), true);
    EXPECT_EQ(read(kEnableGroup2Key), false);

    const auto sink = listen({QVPKEY_Limiter_Enable, kEnableGroup1Key, kEnableGroup2Key});
    // Nothing is heard for these two changes: the equaliser comes on before the reverb goes off,
    // so the first group stays on throughout.
    change(fx, QVPKEY_EQ_Enable, true);
    change(fx, reverb, false);
    EXPECT_EQ(sink->heard, Heard{});
    change(fx, PKEY_QV_Tavon3D_4, true);
    change(fx, QVPKEY_EQ_Enable, false);
    change(fx, PKEY_QV_Tavon3D_4, 1u);  // not a flag
    // Read in pairs, a group and then the limiter: the second group turns on with the limiter on,
    // the first turns off with the limiter still on, and the second turns off and takes the
    // limiter to 0. The limiter is reported with every group change, even if its own value stays
    // the same. A number in place of a flag counts as off.
    EXPECT_EQ(sink->heard, (Heard{{2, 1}, {0, 1}, {1, 0}, {0, 1}, {2, 0}, {0, 0}}));
}

TEST_F(PropertyMgr, LockedFormatsLimitTheSpeakers) {
    write(endpoint, kPhysicalSpeakersKey, 0x63Fu);
    initialize();
    const auto sink = listen({kPhysicalSpeakersKey, kFullRangeSpeakersKey});
    manager->LockFormats(0x3, 2, 0x3F, 6);
    // The output mask cuts the speakers: 0x63F & 0x3F is 0x3F. The full-range key is reported with
    // the same value although no store holds one for it.
    EXPECT_EQ(sink->heard, (Heard{{3, 0x3F}, {6, 0x3F}}));
    change(endpoint, kFullRangeSpeakersKey, 0x603u);
    // 0x603 & 0x3F leaves 0x3, so the limit also applies to changes that arrive while the formats
    // are locked.
    EXPECT_EQ(read(kFullRangeSpeakersKey), 0x3u);
    manager->UnlockFormats();
    EXPECT_EQ(read(kPhysicalSpeakersKey), 0x63Fu);

    // Without an output mask: the input's if it fits, else the default one, which 5 channels lack.
    for (const auto [inMask, inChannels, outChannels, speakers] :
         {std::array{0x60Fu, 6u, 6u, 0x60Fu}, {0x4u, 1u, 2u, 0x3u}, {0x3u, 2u, 5u, 0x63Fu}}) {
        manager->LockFormats(inMask, inChannels, 0, outChannels);
        EXPECT_EQ(read(kPhysicalSpeakersKey), speakers);
    }
}

TEST_F(PropertyMgr, AnswersFlagsFromItsOwnState) {
    manager->SetTavonGeneration(3);
    write(fx, PKEY_QV_Tavon_1, 1u);
    write(fx, PKEY_QV_Havra_DirectMode, true);
    initialize();
    // The generation that was set wins over the 1 in the effects store.
    EXPECT_EQ(read(PKEY_QV_Tavon_1), 3u);

    const auto flags = [&](BOOL fromStore) {
        // A 7 that survives the calls shows that the manager left the output untouched, as it does
        // when asked for a stored direct mode that no store holds.
        std::pair<BOOL, BOOL> both{7, 7};
        manager->GetDirectMode(&both.first, fromStore);
        manager->GetHavraDirectMode(&both.second, fromStore);
        return both;
    };
    EXPECT_EQ(flags(FALSE), std::pair(0, -1));
    EXPECT_EQ(flags(TRUE), std::pair(7, -1));
    change(fx, PKEY_QV_DirectMode, true);
    change(fx, PKEY_QV_Havra_DirectMode, 0u);  // not a flag
    // Direct mode now follows its change, while the other flag keeps its last proper value. True
    // appears as -1, the value of VARIANT_TRUE.
    EXPECT_EQ(flags(FALSE), std::pair(-1, -1));
}

}  // namespace
}  // namespace qvapo::test
