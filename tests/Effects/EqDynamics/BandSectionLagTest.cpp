#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Module/Keys/EqDynamicsKeys.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

/// Where a response first reaches a tenth of its peak.
size_t onsetOf(const Signal& response) {
    const float threshold = 0.1f * peak(response);
    return std::ranges::find_if(response, [&](float x) { return std::abs(x) >= threshold; }) -
           response.begin();
}

// The engines delay the main planes; the upper bands, which they leave alone, must come out with them.
TEST(BandSection, HoldsEveryBandOfEveryChannelBackWithTheMainOne) {
    const struct {
        ModuleId id;
        Settings on;
        size_t delay;  ///< at 96 kHz, split and combine included
    } cases[] = {
        {EFXNODE_DUNOR, {{QVPKEY_Dunor_Enable, true}}, 1926},
        {EFXNODE_VANTRIX, {{QVPKEY_Vantrix_Enable, true}, {QVPKEY_Vantrix_Strength, 100}}, 264},
    };
    for (const auto& c : cases) {
        Chain chain({EFXNODE_ORIM_BANDSPLIT, c.id, EFXNODE_ORIM_BANDCOMBINE}, layout(kMask5Point1, 96000),
                    c.on);
        for (const size_t speaker : {kFrontLeft, kBackLeft}) {
            const Signal response = chain.impulseResponse(4096, speaker)[speaker];
            EXPECT_NEAR(static_cast<double>(onsetOf(response)), c.delay, 8)
                << c.id << ", speaker " << speaker;
        }
    }
}

}  // namespace
}  // namespace qvapo::test
