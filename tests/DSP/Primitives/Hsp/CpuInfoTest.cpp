/*
 * Feeds made-up CPUID leaves to the processor identification and checks the names, cache sizes and
 * feature flags it derives, then runs the real detection once. The leaves live in a map that
 * stands in for the instruction, so leaves a test does not set read as zeros. Clock rounding is
 * tested on its own with measured values.
 */
#include "DSP/Primitives/Hsp/CpuInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace qvapo::test {
namespace {

using Leaves = std::map<uint32_t, CpuidLeaf>;

CpuInfo identify(const char* vendor, Leaves leaves) {
    uint32_t words[3];
    std::memcpy(words, vendor, sizeof words);
    // CPUID returns the vendor's twelve characters in the order EBX, EDX, ECX, so the second word
    // goes to edx. The vendor string must be at least twelve characters long.
    leaves[0] = {.eax = 2, .ebx = words[0], .ecx = words[2], .edx = words[1]};
    CpuInfo info;
    identifyCpu(info, [&](uint32_t leaf) { return leaves[leaf]; });
    return info;
}

TEST(CpuInfo, NamesProcessorsFromSignatureBrandIndexAndCache) {
    struct Case {
        const char* vendor;
        uint32_t signature, brandIndex, cacheDescriptors;
        const char *vendorName, *modelName;
        uint32_t cacheKb, ways;
    };
    // The first two rows share a signature and differ only in cache descriptors. These count from
    // the lowest byte: 0x4443 yields 512 KB and 0x4408 yields 1024, as 08 does not describe an L2
    // cache. The AMD row ignores the descriptor altogether.
    const Case cases[] = {
        {"GenuineIntel", 0x652, 0, 0x4340, "Intel", "Celeron", 0, 0},
        {"GenuineIntel", 0x652, 0, 0x4443, "Intel", "Pentium II", 512, 4},
        {"GenuineIntel", 0x673, 0, 0x4408, "Intel", "Pentium III Xeon", 1024, 4},
        {"GenuineIntel", 0x686, 2, 0, "Intel", "Pentium III", 0, 0},
        {"GenuineIntel", 0x686, 4, 0, "Intel", nullptr, 0, 0},
        {"GenuineIntel", 0xF22, 0, 0, "Intel", "Pentium 4 (sample)", 0, 0},
        {"GenuineIntel", 0xF32, 0, 0x7C, "Intel", "Pentium 4 (Prescott)", 1024, 8},
        {"AuthenticAMD", 0x671, 0, 0x43, "AMD", "Duron", 0, 0},
        {"CyrixInstead", 0x650, 0, 0, "VIA", "Cyrix III", 0, 0},
        {"CyrixInstead", 0x520, 0, 0, "Cyrix", "6x86", 0, 0},
        {"CentaurHauls", 0x541, 0, 0, "IDT", "WinChip C6", 0, 0},
        {"CentaurHauls", 0x678, 0, 0, "VIA", "C3 Ezra", 0, 0},
        {"Someone else", 0x543, 0, 0, nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vendor << " " << std::hex << c.signature);
        // The repeat count in the cache leaf's first byte is made to look like a descriptor.
        const CpuInfo info = identify(
            c.vendor, {{1, {c.signature, c.brandIndex}}, {2, {.eax = 0x41, .edx = c.cacheDescriptors}}});
        EXPECT_STREQ(info.vendorName, c.vendorName);
        EXPECT_STREQ(info.modelName, c.modelName);
        EXPECT_EQ(std::pair(info.l2CacheKb, info.l2Ways), std::pair(c.cacheKb, c.ways));
    }
}

TEST(CpuInfo, ReadsExtendedLeavesOnlyAsFarAsTheyExist) {
    Leaves leaves{{1, {.eax = 0x681, .edx = 0x0383FBFF}},
                  {0x80000000, {0x80000008}},
                  {0x80000001, {.edx = 0xC1C3FBFF}},
                  {0x80000006, {.ecx = 0x01008140}}};
    // Three spaces and these 45 characters fill the 48 bytes exactly, leaving no terminator in the
    // leaves. The spaces must be gone from the result.
    const std::string brand = "A name that fills all three of the leaves up.";
    for (uint32_t i = 0; i < 3; ++i)
        std::memcpy(static_cast<void*>(&leaves[0x80000002 + i]), ("   " + brand).data() + 16 * i, 16);

    CpuInfo info = identify("AuthenticAMD", leaves);
    EXPECT_EQ(info.brandString.data(), brand);
    // The upper 16 bits of ECX in leaf 0x80000006 give the size in KB: 0x0100 is 256.
    EXPECT_EQ(info.l2CacheKb, 256u);
    EXPECT_TRUE(info.hasFpu && info.hasCmov && info.hasMmx && info.hasFxsr && info.hasSse && info.has3dNow);
    EXPECT_FALSE(info.hasSse2 || info.hasSse3);

    // The higher leaves keep their contents, so the empty results below show that the reported
    // maximum is respected.
    leaves[0x80000000].eax = 0x80000000;
    info = identify("AuthenticAMD", leaves);
    EXPECT_STREQ(info.brandString.data(), "");
    EXPECT_FALSE(info.has3dNow || info.l2CacheKb != 0);
}

TEST(CpuInfo, ClockRoundsToASpeedThatWasSold) {
    // The steps are uneven: 731 goes to 733, not to the nearer multiple of 25.
    for (const auto& [measured, nominal] :
         {std::pair{2998u, 3000u}, {451, 450}, {731, 733}, {1667, 1666}, {476, 475}})
        EXPECT_EQ(nominalClockMhz(measured), nominal);
}

TEST(CpuInfo, DetectsThisProcessor) {
    DetectCpuFeatures();
    // Takes the result and resets the global, so later tests do not see this machine's features.
    const CpuInfo info = std::exchange(g_cpuInfo, {});
    EXPECT_TRUE(info.hasSse2);  // the build requires it
    EXPECT_NEAR(info.nominalClockMhz, info.timeStampCountsPerSecond / 1e6, 13);
    // Without this, a failed measurement giving zero for both clocks would pass the comparison
    // above.
    EXPECT_GT(info.nominalClockMhz, 0u);
}

}  // namespace
}  // namespace qvapo::test
