/*
 * Feeds device paths of several buses to the parser and then to the lookup that turns them into
 * hardware IDs. Parsing yields a bus type plus the numbers of that bus, read field by field in
 * hexadecimal; the lookup compares those numbers with known products and gives 0 when a path is
 * unreadable or unlisted.
 */
#include "Container/Device/DevicePath.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Container/Device/HardwareIds.h"

namespace qvapo::test {
namespace {

constexpr auto kHda = L"hdaudio#func_01&ven_1234&dev_00ab&subsys_12345678";
// Upper case, a leading prefix and a tail after the last field must not disturb the parser.
constexpr auto kIsst =
    LR"(\\?\AUDIO#CTLR_DEV_9D70&LINKTYPE_06&DEVTYPE_07&VID_1234&PID_00AB&SUBSYS_12345678#x)";

TEST(DevicePath, ReadsTheFieldsOfEachBus) {
    const HardwareInfo hda = parseDevicePath(kHda).value();
    const auto& codec = hda.ProInfo.HDAProductInfo;
    EXPECT_EQ(hda.HardwareType, HWTYPE_HDA);
    EXPECT_EQ(std::tie(codec.Func, codec.VendorID, codec.DeviceID, codec.SubsystemID),
              std::tuple(1u, 0x1234u, 0xABu, 0x12345678u));

    const HardwareInfo isst = parseDevicePath(kIsst).value();
    const auto& link = isst.ProInfo.ISSTProductInfo;
    EXPECT_EQ(isst.HardwareType, HWTYPE_USB_ISST);
    EXPECT_EQ(
        std::tie(link.Ctlr_Dev, link.LinkType, link.DevType, link.VendorID, link.DeviceID, link.SubsystemID),
        std::tuple(0x9D70u, 6u, 7u, 0x1234u, 0xABu, 0x12345678u));

    const HardwareInfo pci = parseDevicePath(L"PCI#VEN_1234&DEV_00AB&SUBSYS_0000CDEF").value();
    const auto& card = pci.ProInfo.PCIProductInfo;
    EXPECT_EQ(pci.HardwareType, HWTYPE_PCI);
    EXPECT_EQ(std::tie(card.VendorID, card.DeviceID, card.SubsystemID), std::tuple(0x1234u, 0xABu, 0xCDEFu));
}

TEST(DevicePath, AFieldIsHexadecimalAndWholeOrUnreadable) {
    // The second argument counts underscores and the third is the number of digits: after the
    // second underscore, two digits of "10EC" give 0x10.
    EXPECT_EQ(SplitDevicePathField(L"a_10ec&b_10EC", 1, 4), 0x10ECu);
    EXPECT_EQ(SplitDevicePathField(L"a_10ec&b_10EC", 2, 2), 0x10u);
    EXPECT_EQ(SplitDevicePathField(L"a_", 1, 0), 0u);
    // A sign or a space, which wcstoul would accept, makes the field unreadable, as does a missing
    // digit.
    for (const auto path : {L"a_10eg", L"a_10e", L"a10ec", L"a_ 10e", L"a_-001"})
        EXPECT_EQ(SplitDevicePathField(path, 1, 4), kUnreadableField) << path;
}

TEST(HardwareIds, PathsAndInstanceStringsNameTheSameProducts) {
    // USB product 0x7C gives 124 but 0x7D gives 0, so the range has an upper end. A path lacking
    // one field of its bus, such as a PCI path without a subsystem, also gives 0.
    const std::pair<std::wstring, uint32_t> cases[] = {
        {kHda, 53},
        {L"{1}.audio#ctlr_dev_9d70&linktype_06&devtype_07&vid_1234&pid_00ab&subsys_12345678", 53},
        {L"usb#vid_fffe&pid_0001", 1},
        {L"USB#VID_FFFE&PID_007C&MI_00#7&1", 124},
        {L"pci#ven_fffe&dev_001d&subsys_00000000", 29},
        {L"usb#vid_fffe&pid_007d", 0},
        {L"usb#vid_1234&pid_0001", 0},
        {L"pci#ven_fffe&dev_001d", 0},
        {L"hdaudio#func_xx&ven_1234&dev_00ab&subsys_12345678", 0},
        {L"root#vid_fffe&pid_0001", 0},
        {L"#vid_fffe&pid_0001", 0},
        {L"usb_fffe_0001", 0},
        {L"hdaudio#", 0},
        {L"", 0},
    };
    for (auto [text, id] : cases) {
        EXPECT_EQ(hardwareIdOfPath(text), id) << text;
        // Instance strings separate their parts with backslashes, so each case is reused with only
        // the separator changed.
        std::ranges::replace(text, L'#', L'\\');
        EXPECT_EQ(hardwareIdOfInstance(text), id) << text;
    }
    EXPECT_EQ(hardwareIdOf({HWTYPE_WEBCAM}), APOINFO_HW_WEBCAM);
}

}  // namespace
}  // namespace qvapo::test
