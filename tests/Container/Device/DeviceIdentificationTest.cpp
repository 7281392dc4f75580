/*
 * Checks how the hardware ID, endpoint ID and config ID are derived from a device collection and
 * its property store. The first tests call IdentifyDevice directly on fake endpoints. The last one
 * builds a whole chain and looks for the resulting IDs in its log text, because the camera rule
 * also depends on the container kind and on registry keys under HKEY_LOCAL_MACHINE.
 */
#include "Container/Device/DeviceIdentification.h"

#include <gtest/gtest.h>

#include "Engine/Endpoint.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/RegistryKey.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

DeviceTriple identify(const EndpointOptions& options, const Settings& settings = {}) {
    const auto endpoint = makeCom<engine::Endpoint>(options, settings);
    // The decoy has the opposite flow and stands first, so taking the flow from any device but the
    // last gives a wrong endpoint ID.
    const auto adapter =
        makeCom<engine::Endpoint>(EndpointOptions{.flow = options.flow == eRender ? eCapture : eRender});
    const auto devices = makeCom<engine::DeviceCollection>(std::vector{adapter, endpoint});
    return IdentifyDevice(ContainerKind::SFX, &endpoint->store(Store::Endpoint), devices.get());
}

TEST(DeviceIdentification, TheFormFactorAndTheLastDevicesFlowGiveTheEndpoint) {
    // Indexed by EndpointFormFactor: Headset is 5, so a rendering headset must give 6, while the
    // capturing one below gives ENDPT_MICROPHONE.
    const uint32_t rendering[] = {0, 1, 0, 2, 4, 6, 0, 7, 3, 5, 0};
    for (int formFactor = RemoteNetworkDevice; formFactor <= UnknownFormFactor; ++formFactor)
        EXPECT_EQ(identify({static_cast<EndpointFormFactor>(formFactor)}).endptId, rendering[formFactor]);
    EXPECT_EQ(identify({Headset, eCapture, 29, 1}), (DeviceTriple{APOINFO_HW_MODEL_29, ENDPT_MICROPHONE, 1}));
}

TEST(DeviceIdentification, WhatCannotBeReadIsUnknown) {
    // The path is a number and the config ID a string. Neither is converted, so 53 and "1" leave
    // the triple at its defaults.
    EXPECT_EQ(identify({}, {{PKEY_Endpoint_DevicePath, 53u}, {kFormFactorKey, 1}, {PKEY_QV_ConfigID, L"1"}}),
              DeviceTriple{});
    EXPECT_EQ(IdentifyDevice(ContainerKind::SFX, nullptr, nullptr), DeviceTriple{});
}

TEST(DeviceIdentification, AnUnlistedMicrophoneIsAWebcamWhereOurCamerasAreInstalled) {
    const auto logs = [](ContainerKind kind, EndpointOptions endpoint, std::string_view text) {
        return Chain({}, stereo(48000), {}, {.kind = kind, .endpoint = endpoint, .lock = false}).logged(text);
    };
    const EndpointOptions unknown{Microphone, eCapture, APOINFO_HW_UNKNOWN};
    EXPECT_TRUE(logs(ContainerKind::SFX, unknown, "HwID:0, EndptID:4, ConfigID:0, AudioArch:0"));

    // Either registry view is enough by itself, since the tree is deleted before the next round.
    for (const std::wstring maker : {L"SOFTWARE\\Zentari", L"SOFTWARE\\WOW6432Node\\Zentari"}) {
        ASSERT_EQ(RegistryKey().create(HKEY_LOCAL_MACHINE, maker + L"\\Web Cameras\\Audio FX"), S_OK);
        EXPECT_TRUE(logs(ContainerKind::SFX, unknown, "HwID:14, EndptID:4, ConfigID:0, AudioArch:21"));
        EXPECT_TRUE(logs(ContainerKind::LFX, unknown, "HwID:14,"));
        EXPECT_TRUE(logs(ContainerKind::MFX, unknown, "HwID:0,"));
        // A listed microphone keeps its own ID, 53.
        EXPECT_TRUE(logs(ContainerKind::SFX, kMicrophoneEndpoint, "HwID:53,"));
        EXPECT_TRUE(logs(ContainerKind::SFX, {.hardware = APOINFO_HW_UNKNOWN}, "HwID:0,"));
        RegistryKey::deleteTree(HKEY_LOCAL_MACHINE, maker);
    }
}

}  // namespace
}  // namespace qvapo::test
