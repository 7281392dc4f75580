/*
 * Runs the conformance checks as parameterised GoogleTest cases, one for each pairing of a check
 * with a row from allRows(). A test body only hands its row to a check and expects success, so the
 * message of the check's AssertionResult explains a failure. A further check needs a TEST_P here
 * to run on the rows.
 */
#include "Conformance/Checks.h"

namespace qvapo::test {
namespace {

using Conformance = testing::TestWithParam<Row>;

TEST_P(Conformance, SurvivesEveryFormat) { EXPECT_TRUE(survivesEveryFormat(GetParam())); }
TEST_P(Conformance, SoundsAsDeclared) { EXPECT_TRUE(soundsAsDeclared(GetParam())); }
TEST_P(Conformance, RelockSoundsLikeTheFirstLock) { EXPECT_TRUE(relockSoundsLikeTheFirstLock(GetParam())); }
TEST_P(Conformance, ProcessesWithoutAllocating) { EXPECT_TRUE(processesWithoutAllocating(GetParam())); }
TEST_P(Conformance, SurvivesEveryValue) { EXPECT_TRUE(survivesEveryValue(GetParam())); }
TEST_P(Conformance, RecoversFromBadSamples) { EXPECT_TRUE(recoversFromBadSamples(GetParam())); }
TEST_P(Conformance, TakesBadSamplesAsZeroOrTheBound) {
    EXPECT_TRUE(takesBadSamplesAsZeroOrTheBound(GetParam()));
}
TEST_P(Conformance, ComesBackAfterTheLargestSample) {
    EXPECT_TRUE(comesBackAfterTheLargestSample(GetParam()));
}
TEST_P(Conformance, KeepsEveryChannelInStep) { EXPECT_TRUE(keepsEveryChannelInStep(GetParam())); }
TEST_P(Conformance, ReachesEverySpeaker) { EXPECT_TRUE(reachesEverySpeaker(GetParam())); }
TEST_P(Conformance, RespondsAlikeAtEveryRate) { EXPECT_TRUE(respondsAlikeAtEveryRate(GetParam())); }
TEST_P(Conformance, ComesOnWithoutOldAudio) { EXPECT_TRUE(comesOnWithoutOldAudio(GetParam())); }
TEST_P(Conformance, SurvivesRacingNotifications) { EXPECT_TRUE(survivesRacingNotifications(GetParam())); }

// The row's name becomes the last part of the test name, so GoogleTest needs it to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, Conformance, testing::ValuesIn(allRows()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace qvapo::test
