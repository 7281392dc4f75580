/*
 * Replays stored inputs through each entry of kFuzzTargets, one parameterised test per target, and
 * fails when a target throws. The entry's name picks the folder under QVAPO_CORPUS.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Fuzz/Targets/Targets.h"

namespace qvapo::test {
namespace {

using Corpus = testing::TestWithParam<FuzzTarget>;

TEST_P(Corpus, Replays) {
    EXPECT_NO_THROW(GetParam().run(""));
    const std::filesystem::path folder = std::filesystem::path(QVAPO_CORPUS) / GetParam().name;
    // The iterator throws if the folder does not exist, which fails the test too.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string input(std::istreambuf_iterator<char>(file), {});
        EXPECT_NO_THROW(GetParam().run(input)) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(, Corpus, testing::ValuesIn(kFuzzTargets),
                         [](const auto& target) { return target.param.name; });

}  // namespace
}  // namespace qvapo::test
