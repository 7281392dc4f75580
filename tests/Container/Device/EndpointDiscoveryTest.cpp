/*
 * Plugs fake endpoints into the system and searches them by hardware, form factor and flow, or by
 * device path. A search follows each endpoint to its adapter's path, parses it and compares the
 * numbers, then reads the feature mask of the endpoint it settles on. The second test chains two
 * lookups: a path gives an endpoint ID, and that ID gives the data flow.
 */
#include "Container/Device/EndpointDiscovery.h"

#include <gtest/gtest.h>

#include "Container/Device/FakeAdapter.h"

namespace qvapo::test {
namespace {

constexpr auto kCodecPath = L"hdaudio#func_01&ven_1234&dev_00ab&subsys_12345678";
constexpr auto kUsbPath = L"usb#vid_1234&pid_00ab";
constexpr uint64_t kUntouched = 0xDEAD;

HardwareInfo codec(UINT function) {
    return {HWTYPE_HDA, {.HDAProductInfo = {0x1234, 0xAB, 0x12345678, function}}};
}

std::optional<uint64_t> maskOf(const HardwareInfo& hardware, EndpointFormFactor formFactor, EDataFlow flow) {
    uint64_t mask = kUntouched;
    const HRESULT result = FindEndpointFeatureMask(hardware, formFactor, flow, mask);
    // A failed search must leave the caller's mask alone. A success may leave it alone too, which
    // the SPDIF case below relies on.
    EXPECT_TRUE(result == S_OK || (result == E_FAIL && mask == kUntouched));
    return result == S_OK ? std::optional(mask) : std::nullopt;
}

TEST(EndpointDiscovery, FindsTheFirstEndpointWithTheHardwareTheFormFactorAndTheFlow) {
    EXPECT_EQ(maskOf(codec(1), Speakers, eRender), std::nullopt) << "there is no enumerator yet";

    // Near misses come before the match: no topology, no bus name, other hardware, the wrong flow.
    // Two speakers then match equally, and 5 must win over 6.
    const engine::PluggedEndpoint endpoints[] = {
        engine::PluggedEndpoint(makeCom<engine::Endpoint>()),  // has no topology
        plugInto(L"#func_01&ven_1234&dev_00ab&subsys_12345678", {Speakers}, 1u),
        plugInto(kUsbPath, {Speakers}, 2u),
        plugInto(kCodecPath, {Headset, eCapture}, 3u),
        plugInto(kCodecPath, {Headset, eRender}, 0x80000000u),
        plugInto(kCodecPath, {Speakers}, 5u),
        plugInto(kCodecPath, {Speakers}, 6u),
        plugInto(kCodecPath, {SPDIF}, 7),
    };
    EXPECT_EQ(maskOf(codec(1), Speakers, eRender), 5u);
    // The top bit must widen to 64 bits without sign extension.
    EXPECT_EQ(maskOf(codec(1), Headset, eRender), 0x80000000u);
    // This mask was stored as a signed 7, so the endpoint is found but its value is not taken.
    EXPECT_EQ(maskOf(codec(1), SPDIF, eRender), kUntouched);
    EXPECT_EQ(maskOf(codec(2), Speakers, eRender), std::nullopt);
    EXPECT_EQ(maskOf(codec(1), Headphones, eRender), std::nullopt);

    HardwareInfo sameNumbers = codec(1);  // what a USB description does not have is not compared
    sameNumbers.HardwareType = HWTYPE_USB;
    EXPECT_EQ(maskOf(sameNumbers, Speakers, eRender), 2u);
    sameNumbers.HardwareType = HWTYPE_WEBCAM;
    EXPECT_EQ(maskOf(sameNumbers, Speakers, eRender), std::nullopt);
}

TEST(EndpointDiscovery, LeadsFromAnExactPathToAnIdAndFromAnIdToItsFlow) {
    const auto speakers = plugInto(kCodecPath, {Speakers});
    const auto microphone = plugInto(kUsbPath, {Microphone, eCapture});

    LPWSTR id = nullptr;
    // The comparison is exact, case included: "USB" does not find "usb".
    EXPECT_EQ(FindEndpointIdByDevicePath(&speakers.enumerator(), L"USB#vid_1234&pid_00ab", &id), E_FAIL);
    ASSERT_EQ(FindEndpointIdByDevicePath(&speakers.enumerator(), kUsbPath, &id), S_OK);
    const CoTaskMemPtr<WCHAR> owner(id);
    EXPECT_EQ(id, microphone.endpoint()->id());
    EXPECT_EQ(GetEndpointDataFlow(id), eCapture);
    // An ID that no endpoint has counts as rendering.
    EXPECT_EQ(GetEndpointDataFlow(L"unknown"), eRender);
}

}  // namespace
}  // namespace qvapo::test
