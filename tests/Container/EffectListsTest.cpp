/*
 * Examines the effect lists that a container reports to Windows and the event it sets when they
 * change. A chain is built from real or probe modules, modules are switched on and off, and the
 * list is read again through the COM interfaces. The event belongs to the most recent query, so
 * the order of queries and changes matters in the last test.
 */
#include <gmock/gmock.h>

#include "Container/ContainerClasses.h"
#include "Engine/Stream.h"
#include "Module/Keys/UtilityKeys.h"
#include "ProbeModule.h"

namespace qvapo::test {
namespace {

using enum ContainerKind;
using testing::ElementsAre;
using testing::FieldsAre;

constexpr GUID kSwapEffect = makeGuid("{B8EC75BA-00ED-434C-A732-064A0F00788E}");
constexpr GUID kA{1}, kB{2}, kC{3};

TEST(EffectLists, HoldTheSwapExceptOnEndpointsAndInRawMode) {
    const auto effects = [](const ChainOptions& options) {
        return Chain({EFXNODE_SWAP}, stereo(48000), {{PKEY_QV_SwapTestmix, true}}, options).effects();
    };
    for (const ContainerKind kind : {SFX, MFX, OSFX, OMFX}) {
        EXPECT_THAT(effects({.kind = kind}), ElementsAre(kSwapEffect));
        EXPECT_THAT(effects({.kind = kind, .mode = AUDIO_SIGNALPROCESSINGMODE_RAW}), ElementsAre());
    }
    // The swap is switched on here as well, but this kind reports no effects.
    EXPECT_THAT(effects({.kind = EFX}), ElementsAre());
}

TEST(EffectLists, NameEachEffectOnceInChainOrder) {
    const Probes probes{makeCom<ProbeModule>(), makeCom<ProbeModule>(), makeCom<ProbeModule>()};
    probes[0]->effects = {kC};
    probes[1]->effects = {kB};
    probes[2]->effects = {kA, kB};
    const Chain chain = chainOf(probes, stereo(48000));
    EXPECT_THAT(chain.effects(), ElementsAre());
    probes[1]->enabled = probes[2]->enabled = true;
    // The first module is off, so its kC is missing. kB comes from the second module and is not
    // repeated for the third, which adds only kA.
    EXPECT_THAT(chain.effects(), ElementsAre(kB, kA));

    auto& container = static_cast<CAPOContainerMFX&>(*chain.as<IAudioSystemEffects2>());
    EXPECT_EQ(container.SetAudioSystemEffectState(kC, AUDIO_SYSTEMEFFECT_STATE_ON), S_OK);
    // The swap is not among this chain's effects; the code is ERROR_NOT_FOUND as an HRESULT.
    EXPECT_EQ(container.SetAudioSystemEffectState(kSwapEffect, AUDIO_SYSTEMEFFECT_STATE_ON),
              static_cast<HRESULT>(0x80070490));
    AUDIO_SYSTEMEFFECT* list = nullptr;
    UINT count = 0;
    ASSERT_EQ(container.GetControllableSystemEffectsList(&list, &count, nullptr), S_OK);
    const CoTaskMemPtr<AUDIO_SYSTEMEFFECT> owned(list);
    const auto off = [](const GUID& id) { return FieldsAre(id, FALSE, AUDIO_SYSTEMEFFECT_STATE_OFF); };
    // The controllable list names effects of disabled modules too. Each is marked as not settable
    // and off, even kC after the successful call above.
    EXPECT_THAT(std::vector(list, list + count), ElementsAre(off(kC), off(kB), off(kA)));
}

TEST(EffectLists, SignalOnlyTheEventOfTheLatestQuery) {
    Chain chain({EFXNODE_SWAP}, stereo(48000));
    const auto lists = chain.as<IAudioSystemEffects2>();
    const auto query = [&](HANDLE event) {
        GUID* list = nullptr;
        UINT count = 0;
        const HRESULT result = lists->GetEffectsList(&list, &count, event);
        CoTaskMemFree(list);
        return result;
    };
    bool on = false;
    const auto signals = [&] {
        // Flipping the value makes each call a real change, so a missing signal cannot come from
        // setting the same value twice.
        chain.set(PKEY_QV_SwapTestmix, on = !on);
        chain.settle(0);
        return chain.effectsChanged();
    };

    // A query without output pointers fails before it touches the registered event, so the next
    // change is still signalled.
    EXPECT_EQ(lists->GetEffectsList(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_TRUE(signals());
    EXPECT_EQ(query(nullptr), S_OK);
    // A successful query without an event ends the signalling.
    EXPECT_FALSE(signals());

    chain.effects();
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(closed);
    // The closed handle cannot be registered. Unlike the null pointer case, this failure does not
    // leave the former event in place.
    EXPECT_EQ(query(closed), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(signals());
}

}  // namespace
}  // namespace qvapo::test
