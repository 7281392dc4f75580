/*
 * Drives whole effect containers through their COM interfaces and checks what they answer before
 * initialisation, after it, and around locking. Some tests create a container and hand it init
 * structures themselves; others let Chain or engine::Stream start it for a given endpoint, format
 * and kind. ProbeModule objects placed in a chain record the calls they get and can be told to
 * fail one of them, so the recorded order shows how the container treats its modules. Effects on
 * state outside the container are read back from the endpoint's stores, the log and the
 * enumerator's client count.
 */
#include <gmock/gmock.h>

#include "Container/CreateContainer.h"
#include "Engine/Stream.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/DeviceKeys.h"
#include "Module/Keys/UtilityKeys.h"
#include "ProbeModule.h"

namespace qvapo::test {
namespace {

using enum ContainerKind;
using testing::Contains;
using testing::ElementsAre;

constexpr InitStructure kStructures[] = {InitStructure::SystemEffects, InitStructure::SystemEffects2,
                                         InitStructure::SystemEffects3};

// The structure's type alone decides the size that goes with it, so each caller picks the init
// version by the type it passes. The by-value parameter gives Initialize a writable copy, which
// lasts only for the call.
template <class Init>
HRESULT initialize(const ComPtr<IUnknown>& container, Init init) {
    return container.as<IAudioProcessingObject>()->Initialize(sizeof init, reinterpret_cast<BYTE*>(&init));
}

TEST(APOContainer, AnswersTheInterfacesOfItsKind) {
    const struct {
        ContainerKind kind;
        CLSID clsid;
        IID marker;
        bool listsEffects, hasCustomFormats;
    } kinds[] = {
        {LFX, CLSID_QVAPOLFX, IQVAPOLFX::kIid, false, false},
        {SFX, CLSID_QVAPOSFX, IQVAPOSFX::kIid, true, false},
        {GFX, CLSID_QVAPOGFX, IQVAPOGFX::kIid, false, true},
        {MFX, CLSID_QVAPOMFX, IQVAPOMFX::kIid, true, true},
        {EFX, CLSID_QVAPOEFX, IQVAPOEFX::kIid, true, true},
        {OSFX, CLSID_QVAPOOSFX, IQVAPOOSFX::kIid, true, false},
        {OMFX, CLSID_QVAPOOMFX, IQVAPOOMFX::kIid, true, true},
    };
    for (const auto& expected : kinds) {
        SCOPED_TRACE(static_cast<int>(expected.kind));
        const ComPtr<IUnknown> container = createContainer(expected.kind);
        // An interface counts as answered only if asking it for IUnknown leads back to the same
        // pointer. COM identity demands this, and it would catch an interface served by a separate
        // inner object.
        const auto answers = [&](const IID& iid) {
            ComPtr<IUnknown> found;
            return SUCCEEDED(container->QueryInterface(iid, found.putVoid())) &&
                   found.as<IUnknown>() == container;
        };
        for (const IID& iid :
             {IAudioProcessingObject::kIid, IAudioProcessingObjectRT::kIid,
              IAudioProcessingObjectConfiguration::kIid, IAudioProcessingObjectNotifications::kIid,
              IAudioSystemEffects::kIid, IAudioSystemEffectsPropertyChangeNotificationClient::kIid,
              iidOf<IMMNotificationClient>()})
            EXPECT_TRUE(answers(iid)) << guidToString(iid);
        // The marker interfaces tell the kinds apart: each container must answer its own and
        // refuse the other six.
        for (const auto& other : kinds)
            EXPECT_EQ(answers(other.marker), other.kind == expected.kind);
        EXPECT_EQ(answers(IAudioSystemEffects2::kIid), expected.listsEffects);
        EXPECT_EQ(answers(IAudioSystemEffectsCustomFormats::kIid), expected.hasCustomFormats);

        APO_REG_PROPERTIES* record = nullptr;
        ASSERT_EQ(container.as<IAudioProcessingObject>()->GetRegistrationProperties(&record), S_OK);
        // GetRegistrationProperties allocates the record with the COM task allocator and leaves it
        // to the caller, so it is owned from here on and freed even if an expectation fails.
        const CoTaskMemPtr<APO_REG_PROPERTIES> owned(record);
        EXPECT_EQ(record->clsid, expected.clsid);
        EXPECT_EQ(record->iidAPOInterfaceList[0], expected.marker);
    }
    // AECMFX is a ContainerKind with no container behind it, so creation gives a null pointer.
    EXPECT_FALSE(createContainer(AECMFX));
}

TEST(APOContainer, RefusesBadInitDataAndCanThenStillBeInitialisedOnce) {
    const ComPtr<IUnknown> container = createContainer(MFX);
    const auto apo = container.as<IAudioProcessingObject>();
    const auto noDevices = makeCom<engine::DeviceCollection>(std::vector<ComPtr<engine::Endpoint>>{});
    BYTE bytes[100] = {};
    // The error code depends on which argument is bad: a null pointer with a valid size, a size of
    // zero with a valid pointer, or a size that is refused although both are given.
    EXPECT_EQ(apo->Initialize(sizeof(APOInitSystemEffects), nullptr), E_INVALIDARG);
    EXPECT_EQ(apo->Initialize(0, bytes), E_POINTER);
    EXPECT_EQ(apo->Initialize(40, bytes), E_INVALIDARG);
    EXPECT_EQ(initialize(container,
                         APOInitSystemEffects2{.AudioProcessingMode = AUDIO_SIGNALPROCESSINGMODE_DEFAULT}),
              E_INVALIDARG);
    // The newest structure needs an endpoint from its device collection. A missing collection and
    // an empty one both end in E_FAIL, not in the E_INVALIDARG of the cases above.
    EXPECT_EQ(initialize(container, APOInitSystemEffects3{}), E_FAIL);
    EXPECT_EQ(initialize(container, APOInitSystemEffects3{.pDeviceCollection = noDevices.get()}), E_FAIL);

    // The stream wraps the same container that has refused all the calls above. The S_OK below
    // therefore shows that a failed attempt does not use up the one initialisation, and the last
    // call that a successful one does.
    engine::Stream stream(container, makeCom<engine::Endpoint>());
    EXPECT_EQ(stream.initialize(InitStructure::SystemEffects2, QVAPO_FX_CONTEXT), E_INVALIDARG);
    EXPECT_EQ(stream.initialize(InitStructure::SystemEffects3, QVAPO_FX_CONTEXT), E_INVALIDARG);
    EXPECT_EQ(stream.initialize(), S_OK);
    EXPECT_EQ(stream.initialize(), APOERR_ALREADY_INITIALIZED);
}

TEST(APOContainer, DoesNothingBeforeItIsInitialised) {
    engine::Stream stream(createContainer(MFX), makeCom<engine::Endpoint>());
    // The -1 is a marker: GetLatency reports success here but must leave the caller's value
    // unwritten.
    HNSTIME time = -1;
    EXPECT_EQ(stream.container<IAudioProcessingObject>()->GetLatency(&time), S_OK);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(stream.container<IAudioProcessingObject>()->Reset(), S_OK);
    EXPECT_EQ(stream.container<IAudioProcessingObjectRT>()->CalcInputFrames(480), 0u);
    EXPECT_EQ(stream.negotiate(stereo(48000), stereo(48000)), E_FAIL);
    EXPECT_EQ(stream.lock(stereo(48000), stereo(48000), 480), E_FAIL);
    EXPECT_THAT(stream.effects(), testing::IsEmpty());
    // Nothing is expected of this notification except that it returns, since there are no modules
    // yet to pass it to.
    stream.container<IMMNotificationClient>()->OnPropertyValueChanged(nullptr, PKEY_QV_SwapTestmix);
}

TEST(APOContainer, PassesAudioThroughWithNoStoresAndNoEnumerator) {
    const ComPtr<IUnknown> container = createContainer(GFX);
    // The value-initialised structure has only null pointers, so the container gets neither
    // property stores nor a device enumerator and must still initialise.
    ASSERT_EQ(initialize(container, APOInitSystemEffects{}), S_OK);

    engine::Stream stream(container, makeCom<engine::Endpoint>());
    ASSERT_EQ(stream.lock(stereo(48000), stereo(48000), 100), S_OK);
    // The 200 interleaved samples are the 100 stereo frames of the one call, which is also the
    // largest call that the lock allows.
    Signal input = noise(200);
    Signal output(200);
    stream.process(input.data(), output.data(), 100);
    EXPECT_EQ(output, input);
}

TEST(APOContainer, CountsItsInitialisationsInTheUserAndVolatileStores) {
    const auto endpoint = makeCom<engine::Endpoint>();
    const engine::EffectStores& stores = *endpoint->effectStores(QVAPO_FX_CONTEXT);
    // The kind's number becomes the property id, so each kind has a counter of its own: in this
    // test slot 3 counts MFX and slot 1 counts SFX.
    const auto slot = [](DWORD kind) { return PKEY_QV_ContainerSlot.at<uint32_t>(kind); };
    // A float stands where a count belongs. The user store must keep the 7.0 as it is, while the
    // volatile store, which starts without a value, still counts SFX once.
    stores.user->write(slot(1), PropVariant(7.0f));
    // Each stream is gone before the next one starts. The counts add up because they live in the
    // endpoint's stores, not in the containers: MFX twice and SFX once.
    for (const ContainerKind kind : {MFX, SFX, MFX})
        ASSERT_EQ(engine::Stream(createContainer(kind), endpoint).initialize(), S_OK);

    EXPECT_EQ(valueOf<uint32_t>(stores.user->read(slot(3))), 2u);
    EXPECT_EQ(valueOf<uint32_t>(stores.volatiles->read(slot(3))), 2u);
    EXPECT_EQ(valueOf<float>(stores.user->read(slot(1))), 7.0f);
    EXPECT_EQ(valueOf<uint32_t>(stores.volatiles->read(slot(1))), 1u);
}

TEST(APOContainer, BuildsTheChainOfItsDeviceFromEveryInitStructure) {
    for (const InitStructure init : kStructures) {
        const ChainOptions options{.kind = SFX, .lock = false, .init = init};
        // An empty probe list leaves the choice to the device tables. The lists are those that
        // ChainTablesTest expects of template 85, without the end nodes: module 4 wins over 3
        // until bit 4 of the feature mask (0x10) takes it out.
        EXPECT_THAT(Chain({}, stereo(48000), {}, options).modules(), ElementsAre(4, 27, 15));
        EXPECT_THAT(Chain({}, stereo(48000), {{PKEY_QV_FeatureMask, 0x10u}}, options).modules(),
                    ElementsAre(3, 27, 15));
    }
}

TEST(APOContainer, RawModeEmptiesOnlyTheStreamAndModeChains) {
    for (const ContainerKind kind : {LFX, SFX, GFX, MFX, EFX}) {
        const Chain chain({}, stereo(48000), {},
                          {.kind = kind, .lock = false, .mode = AUDIO_SIGNALPROCESSINGMODE_RAW});
        // Raw mode leaves SFX and MFX with a single pass-through module. The other three kinds
        // keep their chains, and the log line must appear just where the chain was emptied.
        const bool empty = kind == SFX || kind == MFX;
        EXPECT_EQ(chain.modules() == std::vector<ModuleId>{EFXNODE_PASSTHRU}, empty);
        EXPECT_EQ(chain.logged("HwID:53, EndptID:1, ConfigID:0, AudioArch:0, ProcessingMode: Raw"), empty);
    }
}

TEST(APOContainer, TakesAModuleThroughItsLifeCycle) {
    // The probe is held outside the inner scope so that its record outlives the chain, whose
    // destruction brings the last four calls.
    const auto probe = makeCom<ProbeModule>(128);
    {
        Chain chain = chainOf({probe}, stereo(48000), {}, {.mode = AUDIO_SIGNALPROCESSINGMODE_MOVIE});
        EXPECT_EQ(probe->GetNodeId(), kFirstProbeId);
        EXPECT_EQ(probe->processingMode_, AUDIO_SIGNALPROCESSINGMODE_MOVIE);
        EXPECT_NE(probe->chainTemplateId_, 0u);
        EXPECT_NE(probe->logger_, nullptr);
        chain.process(noiseAudio(2, 3 * 480));
    }
    // Locking must be complete, up to State 3, before the first Apply, and teardown steps back
    // through State 2 and State 0 before Unlock. "Frames 128" is the block size given to the
    // probe's constructor, not the 480 frames of a 10 ms call.
    EXPECT_THAT(probe->calls,
                ElementsAre("Initialize", "State 0", "Lock", "SetFormats", "Frames 128", "State 1", "State 3",
                            "Apply", "State 2", "State 0", "Unlock", "Uninitialize"));
}

TEST(APOContainer, KeepsAModuleThatFailsToInitialiseButNotAChainWithoutAnEnd) {
    const auto probe = makeCom<ProbeModule>();
    probe->failingCall = "Initialize";
    const Chain chain = chainOf({probe}, stereo(48000));
    // The failure is only logged: the module stays in the chain and is taken up to State 3 like
    // any other.
    EXPECT_TRUE(chain.logged("[MFX] Initialize EfxMod[100] failed!"));
    EXPECT_THAT(probe->calls, Contains("State 3"));

    // This list starts with node 1 as a built chain does but ends in 2, which is no end node.
    // Unlike a failing module, that makes the whole initialisation fail.
    EXPECT_EQ(
        engine::Stream(createContainer(MFX, {.nodes = {1, 1, 2}}), makeCom<engine::Endpoint>()).initialize(),
        E_FAIL);
}

TEST(APOContainer, CombinesItsModulesAnswers) {
    const Probes probes{makeCom<ProbeModule>(), makeCom<ProbeModule>()};
    // The sum of 6,000,000,000 does not fit in 32 bits, so the test also catches latencies added
    // in too narrow a type.
    probes[0]->latency_ = probes[1]->latency_ = 3'000'000'000;
    // The two functions do not commute, so the results show the order of the walk. Output frames
    // go from first module to last, (5 + 1) * 10 = 60; input frames go from last to first, 5 * 10
    // + 1 = 51.
    probes[0]->calcFrames = [](uint32_t frames) { return frames + 1; };
    probes[1]->calcFrames = [](uint32_t frames) { return frames * 10; };
    const Chain chain = chainOf(probes, stereo(48000), {}, {.lock = false});

    EXPECT_EQ(chain.latency(), 6'000'000'000);
    EXPECT_EQ(chain.as<IAudioProcessingObjectRT>()->CalcOutputFrames(5), 60u);
    EXPECT_EQ(chain.as<IAudioProcessingObjectRT>()->CalcInputFrames(5), 51u);

    EXPECT_EQ(chain.as<IAudioProcessingObject>()->Reset(), S_OK);
    probes[0]->failingCall = "Reset";
    EXPECT_EQ(chain.as<IAudioProcessingObject>()->Reset(), E_FAIL);
    // Two resets reached the second probe, one of them after the first probe had failed, so a
    // failure is reported but does not stop the walk.
    EXPECT_THAT(probes[1]->calls, Contains("Reset").Times(2));
}

TEST(APOContainer, UndoesAFailedLock) {
    // The first three name a probe call that fails, at ever later stages of the lock. "formats"
    // matches no probe call; there the lock fails because the output is mono and no module turns
    // stereo into it.
    for (const std::string failure : {"Frames 480", "State 1", "State 3", "formats"}) {
        SCOPED_TRACE(failure);
        const Probes probes{makeCom<ProbeModule>(), makeCom<ProbeModule>()};
        Chain chain = chainOf(probes, stereo(48000), {{kPhysicalSpeakersKey, kMask7Point1}}, {.lock = false});
        const auto speakers = [&] {
            return valueOf<uint32_t>(readVariant(*probes[0]->manager, kPhysicalSpeakersKey).value());
        };

        // The second probe fails, so the first has already been through the same step and has
        // something to undo.
        probes[1]->failingCall = failure;
        const bool badFormats = failure == "formats";
        EXPECT_EQ(chain.lock({stereo(48000), badFormats ? mono(48000) : stereo(48000)}),
                  badFormats ? E_FAIL : E_ACCESSDENIED);
        EXPECT_EQ(chain.logged("LockForProcess: [ERROR] Set Audio Format Failed"), badFormats);
        // Both probes must end in the full teardown, whichever stage failed and whichever of them
        // caused it.
        for (const auto& probe : probes)
            EXPECT_THAT(std::vector(probe->calls.end() - 3, probe->calls.end()),
                        ElementsAre("State 2", "State 0", "Unlock"));
        // A lock writes the stream's speaker mask under this key. After a failed one the earlier
        // 7.1 value must be back, or later readers would see a layout that was never locked.
        EXPECT_EQ(speakers(), kMask7Point1);
        EXPECT_EQ(chain.unlock(), APOERR_ALREADY_UNLOCKED);

        // With the fault removed, the same chain must lock, which shows that nothing of the failed
        // attempt lingers. Only now does the key change to stereo.
        probes[1]->failingCall.clear();
        EXPECT_EQ(chain.lock(stereo(48000)), S_OK);
        EXPECT_EQ(speakers(), kMaskStereo);
    }
}

TEST(APOContainer, ASecondLockLeavesTheStreamAlone) {
    const auto probe = makeCom<ProbeModule>();
    Chain chain = chainOf({probe}, stereo(48000));
    probe->calls.clear();
    // The refused formats differ from the locked ones in rate, channels and call size, so if any
    // of them were taken over, the stereo audio below would no longer come out equal.
    EXPECT_EQ(chain.stream().lock(mono(44100), mono(44100), 441), APOERR_APO_LOCKED);
    EXPECT_THAT(probe->calls, testing::IsEmpty());
    const Audio input = noiseAudio(2, 960);
    EXPECT_EQ(chain.process(input), input);
}

TEST(APOContainer, ListensToTheEnumeratorOnlyUnderTheOlderEnginesAndUntilItGoes) {
    // This endpoint is there only to reach the enumerator, which it shares with the chains'
    // endpoints, so that the clients can still be counted when no chain is left.
    const engine::PluggedEndpoint other(makeCom<engine::Endpoint>());
    for (const InitStructure init : kStructures) {
        const Chain chain({EFXNODE_SWAP}, stereo(48000), {}, {.init = init});
        // Each chain dies at the end of its pass. The count of exactly 1 in the second pass thus
        // also shows that the first chain has unregistered.
        EXPECT_EQ(other.enumerator().clientCount(), init == InitStructure::SystemEffects3 ? 0u : 1u);
    }
    EXPECT_EQ(other.enumerator().clientCount(), 0u);
}

}  // namespace
}  // namespace qvapo::test
