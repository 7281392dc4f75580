/*
 * Checks how a processing object takes in changes of properties, volume and endpoint while it
 * streams. The tests push most changes through Chain::set, some with a named store, and then look
 * at the sound of the next calls, at the effectsChanged signal or at the log. Exchanging left and
 * right serves as the audible effect, because the last right-hand sample of a single call tells
 * whether it acts. The final test sends changes from a second thread while the main one keeps the
 * stream running.
 */
#include <gmock/gmock.h>

#include <thread>

#include "Engine/Stream.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/UtilityKeys.h"
#include "ProbeModule.h"

namespace qvapo::test {
namespace {

using testing::Contains;
using testing::EndsWith;

/// Runs one call of a swap chain.
bool swaps(Chain& chain) { return chain.process({Signal(256, 1.0f), Signal(256, 0.0f)})[1].back() == 1.0f; }

TEST(Notifications, AChangeSignalsAtOnceAndActsOnTheSecondCall) {
    for (const InitStructure init :
         {InitStructure::SystemEffects, InitStructure::SystemEffects2, InitStructure::SystemEffects3}) {
        // 256 frames are two whole blocks of 128, so the chain adds no delay and the end of a call
        // already shows the state that this call ran with.
        Chain chain({EFXNODE_SWAP}, stereo(48000), {}, {.callFrames = 256, .init = init});
        EXPECT_FALSE(swaps(chain));
        chain.set(PKEY_QV_SharedEnable, true);
        EXPECT_FALSE(chain.effectsChanged());

        chain.set(PKEY_QV_SwapTestmix, true);
        EXPECT_TRUE(chain.effectsChanged());
        // The call right after the change still runs with the old value; the one after it is the
        // first to swap.
        EXPECT_FALSE(swaps(chain));
        EXPECT_TRUE(swaps(chain));
    }
}

// The expected store depends on form factor and store count together: headphones use the second
// store if there is one and fall back to the first if not, while speakers stay on the first even
// if a second exists.
TEST(Notifications, FollowTheStoreThatTheListenerIsOn) {
    const struct {
        EndpointFormFactor formFactor;
        bool hasSecondStore;
        Store changed;
        bool followed;
    } cases[] = {
        {Speakers, true, Store::Effects, true},    {Speakers, true, Store::SecondEffects, false},
        {Headphones, true, Store::Effects, false}, {Headphones, true, Store::SecondEffects, true},
        {Headphones, false, Store::Effects, true},
    };
    for (const auto& [formFactor, hasSecondStore, changed, followed] : cases) {
        Chain chain(
            {EFXNODE_SWAP}, stereo(48000), {},
            {.endpoint = {.formFactor = formFactor, .hasSecondStore = hasSecondStore}, .callFrames = 256});
        chain.set(PKEY_QV_SwapTestmix, true, changed);
        chain.settle(0);
        EXPECT_EQ(swaps(chain), followed) << formFactor << hasSecondStore << static_cast<int>(changed);
    }
}

TEST(Notifications, AFilteredChangeLeavesNothingStaleAndTheSpeakerModeIsNeverFiltered) {
    const auto probe = makeCom<ProbeModule>();
    Chain chain = chainOf({probe}, stereo(48000), {{PKEY_QV_SwapTestmix, false}},
                          {.endpoint = {.formFactor = Headphones, .hasSecondStore = true}});
    const auto swap = [&] {
        return valueOf<bool>(readVariant(*probe->manager, PKEY_QV_SwapTestmix).value());
    };
    // This early read matters: it lets the manager keep false, so the true read below proves that
    // even a filtered change drops the kept value.
    EXPECT_EQ(swap(), false);
    chain.set(PKEY_QV_SwapTestmix, true, Store::Effects);
    EXPECT_EQ(swap(), true);

    // Shares the format id of the speaker mode but has property id 1 instead of 0, so the filter
    // must compare the whole key and not just the GUID.
    chain.set(Key<uint32_t>(QVPKEY_ORIM_Speaker_Mode.fmtid, 1), kSpeakerModeStereo, Store::Effects);
    EXPECT_FALSE(chain.logged("OnPropertyValueChanged"));
    chain.set(QVPKEY_ORIM_Speaker_Mode, kSpeakerModeStereo, Store::Effects);
    EXPECT_TRUE(chain.logged("OnPropertyValueChanged - pkey: {59fbb5c6-4c98-4741-adc0-40abb474a963} 0, ["));
}

TEST(Notifications, AskForEndpointVolumeAndBothStoresOnlyOfAnEngineThatGaveTheEndpoint) {
    APO_NOTIFICATION_DESCRIPTOR* wanted = nullptr;
    // Starts at a value other than zero, so that the zero below must have been written by the
    // failing call.
    DWORD count = 9;
    const Chain older({EFXNODE_SWAP}, stereo(48000), {}, {.init = InitStructure::SystemEffects2});
    EXPECT_EQ(
        older.as<IAudioProcessingObjectNotifications>()->GetApoNotificationRegistrationInfo(&wanted, &count),
        E_FAIL);
    EXPECT_EQ(count, 0u);

    const Chain chain({EFXNODE_SWAP}, stereo(48000));
    ASSERT_EQ(
        chain.as<IAudioProcessingObjectNotifications>()->GetApoNotificationRegistrationInfo(&wanted, &count),
        S_OK);
    // The caller owns the returned array and also one device reference in each descriptor, which
    // adopt takes over and releases in the loop. Reading the device through audioEndpointVolume
    // works for every type here, as each variant of the union begins with it.
    const CoTaskMemPtr<APO_NOTIFICATION_DESCRIPTOR> owned(wanted);
    std::vector<int> types;
    for (const APO_NOTIFICATION_DESCRIPTOR& descriptor : std::span(wanted, count)) {
        types.push_back(descriptor.type);
        EXPECT_EQ(ComPtr<IMMDevice>::adopt(descriptor.audioEndpointVolume.device).get(),
                  &chain.stream().endpoint());
    }
    ASSERT_THAT(types, testing::ElementsAre(2, 1, 3, 3));
    EXPECT_EQ(wanted[2].audioSystemEffectsPropertyChange.propertyStoreContext, QVAPO_FX_CONTEXT);
    EXPECT_EQ(wanted[3].audioSystemEffectsPropertyChange.propertyStoreContext, QVAPO_FX_CONTEXT2);
}

TEST(Notifications, VolumeEndpointAndStoreChangesAreOnlyLogged) {
    Chain chain({EFXNODE_SWAP}, stereo(48000));
    engine::Endpoint& endpoint = chain.stream().endpoint();
    // Written before the notification, because the log line quotes the endpoint's friendly name.
    endpoint.store(Store::Endpoint).write(PKEY_Device_FriendlyName, PropVariant(L"Desk"));
    AUDIO_VOLUME_NOTIFICATION_DATA volume{.bMuted = TRUE, .fMasterVolume = 0.25f, .nChannels = 2};
    APO_NOTIFICATION notification{.type = APO_NOTIFICATION_TYPE_ENDPOINT_VOLUME,
                                  .audioEndpointVolumeChange = {&endpoint, &volume}};
    chain.as<IAudioProcessingObjectNotifications>()->HandleNotification(&notification);
    EXPECT_EQ(chain.log().back(),
              "[MFX] HandleNotification ENDPOINT_VOLUME: Desk : numCh:2, MasterVol:0.25, Mute:1");

    chain.set(PKEY_QV_SwapTestmix, true, Store::Endpoint);
    EXPECT_EQ(chain.log().back(),
              "[MFX] HandleNotification ENDPOINT_PROPERTY - pkey: {7f06293b-0bf6-4f46-8b63-072e15c6375e} 0");

    chain.as<IAudioSystemEffectsPropertyChangeNotificationClient>()->OnPropertyChanged(
        AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE_VOLATILE, PKEY_QV_SwapTestmix);
    EXPECT_EQ(chain.log().back(),
              "OnPropertyChanged - pkey: {7f06293b-0bf6-4f46-8b63-072e15c6375e} 0, Type: 2");
    // The endpoint store now holds true for the swap, yet no effect is reported as active.
    EXPECT_THAT(chain.effects(), testing::IsEmpty());
}

TEST(Notifications, TheLogFollowsItsTwoEndpointSettings) {
    Chain chain({EFXNODE_SWAP}, stereo(48000), {{PKEY_QV_LogLevel, 3u}});
    EXPECT_FALSE(chain.logged("HwID"));
    chain.set(PKEY_QV_LogLevel, 4u);
    chain.set(PKEY_QV_LogMode, 1u);
    // Locking again makes the chain write its lock-time lines under the new level and mode.
    chain.relock();
    EXPECT_THAT(chain.log(),
                Contains(EndsWith("BlockSizeRequired[128], BlockSizeEfx[128] BlockSizeProcess[480]")));
    EXPECT_THAT(chain.log(), Contains(EndsWith("u32MaxFrameCount[480] FramesPerSecond[48000.00]")));
    EXPECT_THAT(chain.stream().log().back(),
                testing::FieldsAre(APO_LOG_LEVEL_CRITICAL,
                                   "[MFX] inFmt[48000 Hz: 2 ch: mask 0x3] outFmt[48000 Hz: 2 ch: mask 0x3]"));
}

TEST(Notifications, TheLastOfManyChangesRacingTheStreamIsNotLost) {
    Chain chain({EFXNODE_SWAP}, stereo(48000), {}, {.callFrames = 256});
    std::atomic<bool> done = false;
    std::thread control([&] {
        // The last round, 500, leaves the swap on, as 500 is even, and direct mode off, as 500 % 7
        // is 3. A count ending on a multiple of 7 would leave the stream bypassed.
        for (int change = 0; change <= 500; ++change) {
            chain.set(PKEY_QV_SwapTestmix, change % 2 == 0);
            chain.set(PKEY_QV_DirectMode, change % 7 == 0);
            chain.effects();
        }
        done = true;
    });
    while (!done)
        swaps(chain);
    control.join();
    // The thread has ended, so this call may still run on old values, but the next one must act on
    // the final change.
    swaps(chain);
    EXPECT_TRUE(swaps(chain));
}

}  // namespace
}  // namespace qvapo::test
