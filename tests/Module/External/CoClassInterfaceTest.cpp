#include <gtest/gtest.h>

#include "Container/CreateContainer.h"
#include "Engine/DeviceEnumerator.h"
#include "Module/External/APOCoClassInterface.h"
#include "Module/Keys/UtilityKeys.h"
#include "Support/Chain/RecordingProcessor.h"

namespace qvapo::test {
namespace {

TEST(CoClassInterface, HoldsOnlyAnObjectThatStartedAndStartsItOnce) {
    DolbyDigitalLiveInterface holder;
    int first = 0, second = 0;
    EXPECT_EQ(holder.Create(&first, FALSE), 1) << "not registered";
    {
        const auto stranger = makeCom<RecordingProcessor>(CLSID_DolbyDigitalLive, IID_DTSInteractive);
        EXPECT_EQ(holder.Create(&first, FALSE), 1) << "lacks the interface";
    }
    const auto encoder = installDolbyEncoder();
    for (const HRESULT refusal : {E_FAIL, S_FALSE}) {
        encoder->result = refusal;
        EXPECT_EQ(holder.Create(&first, FALSE), 1);
        EXPECT_FALSE(holder.isCreated());
    }

    encoder->result = S_OK;
    encoder->starts.clear();
    EXPECT_EQ(holder.Create(&first, 5), 0);
    EXPECT_EQ(holder.Create(&second, FALSE), 0);
    EXPECT_EQ(encoder->starts, (std::vector<RecordingProcessor::Start>{{TRUE, &first}}));
}

/// One of our own containers plays the external APO. Being LFX, it has no custom formats.
TEST(APOCoClassInterface, ForwardsToTheHostedApo) {
    const engine::PluggedEndpoint plug(
        makeCom<engine::Endpoint>(engine::EndpointOptions{.hardware = APOINFO_HW_TEST}));
    const engine::ClassRegistration registration(CLSID_QVAPOLFX,
                                                 [] { return createContainer(ContainerKind::LFX); });
    engine::PropertyStore& effects = plug.endpoint()->store(engine::Store::Effects);
    APOInitSystemEffects init{.APOInit = {sizeof init, CLSID_QVAPOLFX},
                              .pAPOEndpointProperties = &plug.endpoint()->store(engine::Store::Endpoint),
                              .pAPOSystemEffectsProperties = &effects};
    const UNCOMPRESSEDAUDIOFORMAT at44k = describeFloatStream(44100, 2, 0x3),
                                  at48k = describeFloatStream(48000, 2, 0x3);

    TavonInterface host;
    EXPECT_EQ(host.Create(&init, FALSE), E_POINTER);
    host.setClassId(CLSID_QVAPOLFX);
    EXPECT_EQ(host.Create(nullptr, FALSE), 1);
    EXPECT_EQ(host.IsFormatSupported(true, &at48k, &at48k, true, nullptr), APOERR_NOT_INITIALIZED);
    ASSERT_EQ(host.Create(&init, FALSE), 0);
    EXPECT_EQ(host.registrationFlags(), 5);
    EXPECT_EQ(host.customFormats(), nullptr);

    UNCOMPRESSEDAUDIOFORMAT suggested{};
    EXPECT_EQ(host.IsFormatSupported(true, &at44k, nullptr, false, &suggested), S_OK);
    EXPECT_EQ(host.IsFormatSupported(true, &at44k, &at48k, true, &suggested), S_FALSE);
    EXPECT_EQ(suggested.fFramesPerSecond, 48000);
    EXPECT_EQ(host.IsFormatSupported(false, &at44k, &at48k, true, &suggested), S_FALSE);
    EXPECT_EQ(suggested.fFramesPerSecond, 44100);

    constexpr uint32_t kFrames = 128;
    effects.write(PKEY_QV_SwapTestmix, PropVariant(true));
    EXPECT_EQ(host.OnPropertyValueChanged(L"", PKEY_QV_SwapTestmix), S_OK);
    const APO_CONNECTION_DESCRIPTOR connection{.u32MaxFrameCount = kFrames};
    ASSERT_EQ(host.LockForProcess(connection, connection, &at48k, &at48k), S_OK);

    std::vector<float> samples(2 * kFrames);
    samples[0] = 1;
    APO_CONNECTION_PROPERTY buffer{reinterpret_cast<UINT_PTR>(samples.data()), kFrames, BUFFER_VALID};
    APO_CONNECTION_PROPERTY* buffers = &buffer;
    host.realTime()->APOProcess(1, &buffers, 1, &buffers);
    EXPECT_EQ(samples[1], 1) << "the test device's chain swaps left and right";

    EXPECT_EQ(host.UnlockForProcess(), S_OK);
    EXPECT_EQ(host.UnlockForProcess(), APOERR_ALREADY_UNLOCKED);
}

}  // namespace
}  // namespace qvapo::test
