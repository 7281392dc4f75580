/*
 * Checks how a tuning file becomes text and how TextScanner takes that text apart, line by line or
 * with a scanf pattern. The path comes in as a property value, narrow or wide, and a reader that
 * finds nothing returns an empty result.
 */
#include "Module/TuningFile.h"

#include <gtest/gtest.h>

#include "Platform/Com/PropVariant.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

TEST(TuningFile, OpensNarrowAndWidePathsWithVariables) {
    const TempFolder folder;
    folder.write("b\xC3\xA4ss.txt", "one\r\ntwo\n");
    setenv("QVAPO_TUNING", folder.path().c_str(), 1);

    EXPECT_EQ(readTuningFile(PropVariant(L"%QVAPO_TUNING%/b\u00E4ss.txt")), "one\ntwo\n");
    EXPECT_EQ(readTuningFile(PropVariant("%QVAPO_TUNING%/b\xC3\xA4ss.txt")), "one\ntwo\n");
    // Without expansion %QVAPO_TUNING% is taken as a folder name, and no such folder exists.
    EXPECT_FALSE(readTuningFile(PropVariant(L"%QVAPO_TUNING%/b\u00E4ss.txt"), PathExpansion::None));
    EXPECT_FALSE(readTuningFile(PropVariant(L"%QVAPO_TUNING%/missing.txt")));
    EXPECT_FALSE(readTuningFile(PropVariant(3)));
}

TEST(TextScanner, ReadsLinesInPiecesAndEndsASectionAtAnEmptyOne) {
    const std::string text = std::string(300, 'x') + "\n\nrest";
    TextScanner scanner(text);
    EXPECT_EQ(scanner.readSectionLine()->size(), 255u);
    // A piece holds at most 255 characters, so 300 and a newline leave 46.
    EXPECT_EQ(scanner.readSectionLine()->size(), 46u);
    EXPECT_FALSE(scanner.readSectionLine());
    EXPECT_EQ(scanner.readLine(), "rest");
    EXPECT_FALSE(scanner.readLine());
}

TEST(TextScanner, ScansAsTheCLibraryDoes) {
    for (const char* text : {"fs 44100\n 2  -1.5e-3\nnext", "fs+.5 +7 8", "fs 1e-60 1 1e60", "fs 1,5 2 3",
                             "FS 1 2 3", "fs", "fs 1 2.5 3", ""}) {
        float expected[2] = {9, 9}, found[2] = {9, 9};
        int expectedCount = 9, foundCount = 9;
        const int stored = std::sscanf(text, "fs %f\n%d %f\n", &expected[0], &expectedCount, &expected[1]);
        // sscanf gives EOF, a negative number, when the text ends before the first conversion,
        // where scanLine gives 0.
        EXPECT_EQ(scanLine(text, "fs %f\n%d %f\n", found[0], foundCount, found[1]), std::max(stored, 0))
            << text;
        EXPECT_EQ(std::tie(found[0], foundCount, found[1]), std::tie(expected[0], expectedCount, expected[1]))
            << text;
    }

    TextScanner scanner("name  Small room \n\n  next\n");
    std::string name;
    EXPECT_EQ(scanner.scan("name %[^\n]\n", name), 1);
    EXPECT_EQ(name, "Small room ");
    // The last \n of the pattern skips any run of white space, so the empty line and the indent
    // are gone.
    EXPECT_EQ(scanner.readLine(), "next\n");
}

}  // namespace
}  // namespace qvapo::test
