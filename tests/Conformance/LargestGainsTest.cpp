// The bound on samples from outside is low enough that no effect's state overflows even at the largest
// gains that its settings take: a sample beyond it still counts as the bound, and nothing after it is lost.

#include <algorithm>

#include "Conformance/Checks.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"

namespace qvapo::test {
namespace {

/// Every band of the graphic equaliser at +48 dB, and its preamp at +12 dB.
Settings loudestGraphicEq() {
    Settings settings{{QVPKEY_ORIM_GraphicEQ_PreampGain, 12.0f}};
    for (uint32_t band = 0; band < 10; ++band)
        settings.push_back({QVPKEY_ORIM_GraphicEQ_Gain.at<float>(band), 48.0f});
    return settings;
}

TEST(LargestGains, LeaveNoStateOverflowingAfterASampleBeyondTheBound) {
    const std::vector<std::pair<std::string, SettingCase>> cases{
        {"BassBoost", {"a boost of +120 dB", {{PKEY_QV_Tavon_4.at<int32_t>(1), 12000}}}},
        {"GraphicEq", {"every band at +48 dB, the preamp at +12 dB", loudestGraphicEq()}},
    };
    const RowList rows = allRows();
    for (const auto& [name, settingCase] : cases) {
        const auto row = std::ranges::find(rows, name, &Row::name);
        ASSERT_NE(row, rows.end()) << name;
        EXPECT_TRUE(takesBadSamplesAsZeroOrTheBound(withCase(*row, settingCase)))
            << name << " with " << settingCase.name;
    }
}

}  // namespace
}  // namespace qvapo::test
