// The stand-in engine and the chain fixture, on which every measurement of an effect rests.

#include <gmock/gmock.h>

#include "Engine/Stream.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

// Property 0 of this GUID switches the channel swap of EFXNODE_SWAP.
constexpr Key<bool> kSwap{"{7F06293B-0BF6-4F46-8B63-072E15C6375E}", 0};

TEST(Engine, AChangeReachesTheModulesWithEveryInitStructure) {
    using enum InitStructure;
    for (const InitStructure init : {SystemEffects, SystemEffects2, SystemEffects3}) {
        // A second endpoint that the chain does not use. Its enumerator shows whether the
        // container has registered for notifications: one client with the first two structures,
        // none with SystemEffects3.
        const engine::PluggedEndpoint bystander(makeCom<engine::Endpoint>());
        {
            Chain chain({EFXNODE_SWAP}, stereo(48000), {}, {.callFrames = 256, .init = init});
            EXPECT_EQ(bystander.enumerator().clientCount(), init == SystemEffects3 ? 0u : 1u);
            EXPECT_NEAR(chain.gainDbAt(1000, 0, 0), 0, 0.01);
            EXPECT_FALSE(chain.effectsChanged());

            // Set while the chain is locked and not followed by a relock, so the new value has to
            // arrive by notification.
            chain.set(kSwap, true);
            EXPECT_TRUE(chain.effectsChanged());
            EXPECT_EQ(chain.effects().size(), 1u);
            // Channel 0 now comes out on channel 1 at the same level, and next to nothing of it is
            // left on channel 0.
            EXPECT_NEAR(chain.gainDbAt(1000, 0, 1), 0, 0.01);
            EXPECT_LT(chain.gainDbAt(1000, 0, 0), -200);
        }
        // The chain ended with the inner block, and by then its client must be unregistered. The
        // bystander lives on so that this can be checked.
        EXPECT_EQ(bystander.enumerator().clientCount(), 0u);
    }
}

// Neither module changes the sound here, as the swap is not switched on, so whatever shift the
// output shows is the container's own.
TEST(Engine, TheFixtureKnowsTheContainersDelay) {
    for (const ModuleId module : {EFXNODE_PASSTHRU, EFXNODE_SWAP}) {
        for (const uint32_t rate : {16000, 44100, 48000, 192000}) {
            for (const uint32_t callFrames : {0, 1, 256, 960, 4096}) {
                SCOPED_TRACE(testing::Message()
                             << "module " << module << ", " << rate << " Hz, calls of " << callFrames);
                Chain chain({module}, stereo(rate), {}, {.callFrames = callFrames});
                // 5001 is not a multiple of 256, 960 or 4096, so the signal does not fill a whole
                // number of those calls.
                const Signal x = placeRamp(5001);
                EXPECT_TRUE(chain.process({x, x})[1] == delayed(x, chain.containerDelay()));
                chain.relock();
                // Channel 0 must stay silent and channel 1 must hold the impulse within the first
                // eight samples, however long the container's delay is.
                EXPECT_EQ(chain.impulseResponse(8, 1, 0.5f), (Audio{Signal(8), impulse(8)}));
            }
        }
    }
}

TEST(Engine, TheEnumeratorListsWhatIsPluggedIn) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    // Called twice: with endpoints plugged in, and after both are gone, when the class must no
    // longer be registered.
    const auto create = [&] {
        return CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, iidOf<IMMDeviceEnumerator>(),
                                enumerator.putVoid());
    };
    const auto count = [&](EDataFlow flow) {
        ComPtr<IMMDeviceCollection> devices;
        UINT found = 0;
        enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, devices.put());
        devices->GetCount(&found);
        return found;
    };
    {
        const engine::PluggedEndpoint speakers(makeCom<engine::Endpoint>());
        const engine::PluggedEndpoint microphone(makeCom<engine::Endpoint>(kMicrophoneEndpoint));
        ASSERT_EQ(create(), S_OK);
        EXPECT_EQ(count(eAll), 2u);
        EXPECT_EQ(count(eCapture), 1u);

        ComPtr<IMMDevice> device;
        EXPECT_EQ(enumerator->GetDevice(microphone.endpoint()->id().c_str(), device.put()), S_OK);
        // Compares pointers, so the enumerator has to hand out the very object that was plugged
        // in.
        EXPECT_EQ(device.get(), microphone.endpoint().get());
        EXPECT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put()), S_OK);
        EXPECT_EQ(device.get(), speakers.endpoint().get());
    }
    // The enumerator made earlier outlives the endpoints and must now list none. This comes before
    // create(), which reuses the same pointer.
    EXPECT_EQ(count(eAll), 0u);
    EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);
}

TEST(Engine, TheLoggingServiceReadsFormatsAsWindowsDoes) {
    const auto service = makeCom<engine::LoggingService>();
    // In the wide printf functions of Windows %s takes a wide string, as %ls does; in standard C
    // it would be a narrow one. %-4s pads "ab" with two spaces, and %%s must take no argument, or
    // 0.5 would no longer be what %.2f reads.
    service->ApoLog(APO_LOG_LEVEL_ERROR, L"[%ls] %s|%-4s|%%s %.2f 100%%", L"MFX", L"Gerät", L"ab", 0.5);
    ASSERT_EQ(service->lines().size(), 1u);
    EXPECT_EQ(service->lines()[0].level, APO_LOG_LEVEL_ERROR);
    EXPECT_EQ(service->lines()[0].text, "[MFX] Gerät|ab  |%s 0.50 100%");
}

}  // namespace
}  // namespace qvapo::test
