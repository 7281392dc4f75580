/*
 * Identifies the processor from CPUID answers and measures its clock against a steady timer.
 * identifyCpu stores the signature and cache size first and then searches two ordered name tables,
 * whose rows test those values. The CPUID source is a parameter, so the same path also works on
 * answers that do not come from the instruction. DetectCpuFeatures supplies the real instruction,
 * fills the shared g_cpuInfo and then starts the clock measurement. Nothing here locks g_cpuInfo,
 * so filling it must not overlap with reads.
 */
#include "DSP/Primitives/Hsp/CpuInfo.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <span>
#include <string_view>
#include <thread>

namespace qvapo {

constinit CpuInfo g_cpuInfo;

namespace {

using Cpuid = std::function<CpuidLeaf(uint32_t)>;

constexpr uint32_t kVendorLeaf = 0;
constexpr uint32_t kSignatureLeaf = 1;
constexpr uint32_t kCacheDescriptorLeaf = 2;
constexpr uint32_t kExtendedRangeLeaf = 0x80000000;
constexpr uint32_t kAmdFeatureLeaf = 0x80000001;
constexpr uint32_t kFirstBrandLeaf = 0x80000002;
constexpr uint32_t kLastBrandLeaf = 0x80000004;
constexpr uint32_t kAmdCacheLeaf = 0x80000006;

constexpr std::string_view kIntel = "GenuineIntel";
constexpr std::string_view kAmd = "AuthenticAMD";
constexpr std::string_view kCyrix = "CyrixInstead";
constexpr std::string_view kCentaur = "CentaurHauls";

/// An inclusive range that by default takes every value.
struct Range {
    uint32_t first = 0;
    uint32_t last = UINT32_MAX;

    bool contains(uint32_t value) const { return first <= value && value <= last; }
};

constexpr Range only(uint32_t value) { return {value, value}; }
constexpr Range from(uint32_t value) { return {.first = value}; }

/// A name and the processors that it covers. In a table the first matching row holds.
struct NameRule {
    std::string_view vendor;
    const char* name;
    Range family{}, model{}, stepping{}, brandIndex{}, l2CacheKb{};
};

// The narrow VIA row has to precede the open Cyrix row: family 6, model 5 stops at VIA, and any
// other processor of that vendor falls through to Cyrix.
constexpr NameRule kVendorNames[] = {
    {kIntel, "Intel"},          {kAmd, "AMD"},     {kCyrix, "VIA", only(6), only(5)}, {kCyrix, "Cyrix"},
    {kCentaur, "VIA", from(6)}, {kCentaur, "IDT"},
};

// Narrow rows must stay above the broader ones they overlap. Intel family 6, model 5 is a Celeron
// at 0 KB of L2 cache, a Xeon from 1024 KB and a Pentium II in between, such as at 512 KB. A size
// that was never read is also 0 and selects the Celeron.
constexpr NameRule kModelNames[] = {
    {kIntel, "80486", only(4)},
    {kIntel, "Pentium", only(5)},
    {kIntel, "Pentium Pro", only(6), only(1)},
    {kIntel, "Pentium II", only(6), only(3)},
    {.vendor = kIntel, .name = "Celeron", .family = only(6), .model = only(5), .l2CacheKb = only(0)},
    {.vendor = kIntel,
     .name = "Pentium II Xeon",
     .family = only(6),
     .model = only(5),
     .l2CacheKb = from(1024)},
    {kIntel, "Pentium II", only(6), only(5)},
    {kIntel, "Celeron", only(6), only(6)},
    {.vendor = kIntel,
     .name = "Pentium III Xeon",
     .family = only(6),
     .model = only(7),
     .l2CacheKb = from(1024)},
    {kIntel, "Pentium III", only(6), only(7)},
    {.vendor = kIntel, .name = "Celeron", .family = only(6), .model = only(8), .brandIndex = only(1)},
    {.vendor = kIntel, .name = "Pentium III", .family = only(6), .model = only(8), .brandIndex = only(2)},
    {.vendor = kIntel,
     .name = "Pentium III Xeon",
     .family = only(6),
     .model = only(8),
     .brandIndex = only(3)},
    {kIntel, "Pentium III Xeon", only(6), only(10)},
    {kIntel, "Pentium III", only(6), only(11)},
    {kIntel, "Pentium 4 (Prescott)", only(15), from(3)},
    {.vendor = kIntel, .name = "Pentium 4 (sample)", .family = only(15), .stepping = only(2)},
    {kIntel, "Pentium 4", only(15)},

    {kAmd, "486 or 5x86", only(4)},
    {kAmd, "K5", only(5), {0, 3}},
    {kAmd, "K6", only(5), {6, 7}},
    {kAmd, "K6-2", only(5), only(8)},
    {kAmd, "K6-III", only(5), only(9)},
    {kAmd, "K7", only(6), only(1)},
    {kAmd, "Athlon", only(6), only(2)},
    {kAmd, "Athlon", only(6), only(4)},
    {kAmd, "Duron", only(6), only(3)},
    {kAmd, "Duron", only(6), only(7)},
    {kAmd, "Athlon XP", only(6), only(6)},
    {kAmd, "Athlon XP", only(6), only(8)},

    {kCyrix, "MediaGX", only(4)},
    {kCyrix, "6x86", only(5), only(2)},
    {kCyrix, "GXm", only(5), only(4)},
    {kCyrix, "6x86MX", only(6), only(0)},
    {kCyrix, "Cyrix III", only(6), only(5)},

    {kCentaur, "WinChip C6", only(5), only(4)},
    {kCentaur, "C3 Samuel", only(6), only(6)},
    {.vendor = kCentaur, .name = "C3 Ezra", .family = only(6), .model = only(7), .stepping = from(8)},
    {kCentaur, "C3 Samuel 2", only(6), only(7)},
    {kCentaur, "C3 Ezra-T", only(6), only(8)},
};

const char* findName(std::span<const NameRule> rules, std::string_view vendor, const CpuInfo& info) {
    const auto rule = std::ranges::find_if(rules, [&](const NameRule& r) {
        return r.vendor == vendor && r.family.contains(info.family) && r.model.contains(info.model) &&
               r.stepping.contains(info.stepping) && r.brandIndex.contains(info.brandIndex) &&
               r.l2CacheKb.contains(info.l2CacheKb);
    });
    return rule == rules.end() ? nullptr : rule->name;
}

constexpr bool bit(uint32_t word, int index) { return (word >> index & 1) != 0; }

// Splits eax into fields: 0x683 gives stepping 3, model 8 and family 6, which with a brand index
// of 2 is named Pentium III.
void readSignature(CpuInfo& info, const CpuidLeaf& leaf) {
    info.stepping = leaf.eax & 0xF;
    info.model = leaf.eax >> 4 & 0xF;
    info.family = leaf.eax >> 8 & 0xF;
    info.processorType = leaf.eax >> 12 & 0x3;
    info.brandIndex = leaf.ebx & 0xFF;
    info.features = leaf.edx;
    info.extendedFeatures = leaf.ecx;
}

void readCacheDescriptors(CpuInfo& info, const CpuidLeaf& leaf) {
    constexpr uint8_t kNoCache = 0x40;
    constexpr Range kFourWay{0x41, 0x47};
    constexpr Range kEightWay{0x79, 0x7F};
    const auto bytes = std::bit_cast<std::array<uint8_t, sizeof leaf>>(leaf);
    for (const uint8_t descriptor : std::span(bytes).subspan(1)) {  // the first byte is a repeat count
        // The low three bits of a matching descriptor scale the size: 0x43 is 4-way with 64 << 3 =
        // 512 KB, and 0x7C is 8-way with 64 << 4 = 1024 KB. The first L2 descriptor ends the
        // search; without one, both fields keep their values.
        const uint32_t ways = kFourWay.contains(descriptor) ? 4 : kEightWay.contains(descriptor) ? 8 : 0;
        if (ways != 0 || descriptor == kNoCache) {
            info.l2Ways = ways;
            info.l2CacheKb = ways != 0 ? 64u << (descriptor & 7) : 0;
            return;
        }
    }
}

void readBrandString(CpuInfo& info, const Cpuid& cpuid) {
    const std::array leaves{cpuid(kFirstBrandLeaf), cpuid(kFirstBrandLeaf + 1), cpuid(kLastBrandLeaf)};
    const auto text = std::bit_cast<std::array<char, sizeof leaves>>(leaves);
    // The three leaves fill at most 48 of the 49 characters, so the last stays a terminator.
    // Clearing first matters because dropping the leading spaces shortens the text.
    info.brandString = {};
    std::copy(std::ranges::find_if(text, [](char c) { return c != ' '; }), text.end(),
              info.brandString.begin());
}

void setFeatureFlags(CpuInfo& info) {
    info.hasFpu = bit(info.features, 0);
    info.hasCmov = bit(info.features, 15);
    info.hasMmx = bit(info.features, 23);
    info.hasFxsr = bit(info.features, 24);
    info.hasSse = bit(info.features, 25);
    info.hasSse2 = bit(info.features, 26);
    info.hasSse3 = bit(info.extendedFeatures, 0);
    info.has3dNow = bit(info.amdFeatures, 31);
}

CpuidLeaf askProcessor(uint32_t leaf) {
    CpuidLeaf answer;
    __cpuid(leaf, answer.eax, answer.ebx, answer.ecx, answer.edx);
    return answer;
}

}  // namespace

void identifyCpu(CpuInfo& info, const Cpuid& cpuid) {
    const CpuidLeaf basic = cpuid(kVendorLeaf);
    // The vendor text is spread over ebx, edx and ecx in that order, for instance Genu, ineI and
    // ntel.
    const auto vendorText = std::bit_cast<std::array<char, 12>>(std::array{basic.ebx, basic.edx, basic.ecx});
    const std::string_view vendor(vendorText.data(), vendorText.size());

    readSignature(info, cpuid(kSignatureLeaf));
    if (vendor == kIntel && basic.eax >= kCacheDescriptorLeaf)
        readCacheDescriptors(info, cpuid(kCacheDescriptorLeaf));

    // The answer is itself a leaf number, the highest one available. Fields whose leaf lies beyond
    // it stay as they were, so info should arrive with its defaults.
    const uint32_t lastExtendedLeaf = cpuid(kExtendedRangeLeaf).eax;
    if (lastExtendedLeaf >= kAmdFeatureLeaf)
        info.amdFeatures = cpuid(kAmdFeatureLeaf).edx;
    if (lastExtendedLeaf >= kLastBrandLeaf)
        readBrandString(info, cpuid);
    if (vendor == kAmd && lastExtendedLeaf >= kAmdCacheLeaf)
        info.l2CacheKb = cpuid(kAmdCacheLeaf).ecx >> 16;

    // The lookups read the family, model, stepping, brand index and cache size from info, so they
    // have to follow the steps that store these.
    info.vendorName = findName(kVendorNames, vendor, info);
    info.modelName = findName(kModelNames, vendor, info);
    setFeatureFlags(info);
}

// Tries the nearest multiple of 50, then a multiple of 100/3, and accepts one within the
// tolerance. For 735 the first try is 750, 15 away, and the second is 2221 / 100 * 100 / 3 = 733,
// which is returned. For 128 both 150 and 133 are too far off, so the fallback gives 125.
uint32_t nominalClockMhz(uint32_t measuredMhz) {
    constexpr uint32_t kToleranceMhz = 4;  // under half the 8.3 MHz between the closest two speeds
    for (const uint32_t speed : {(measuredMhz + 25) / 50 * 50, (3 * measuredMhz + 16) / 100 * 100 / 3}) {
        if (std::max(speed, measuredMhz) - std::min(speed, measuredMhz) <= kToleranceMhz)
            return speed;
    }
    return (measuredMhz + 12) / 25 * 25;
}

void DetectCpuFeatures() {
    constexpr int kTimeStampCounterBit = 4;
    if (__get_cpuid_max(0, nullptr) == 0)  // 32-bit code first tests that the instruction exists
        return;
    identifyCpu(g_cpuInfo, askProcessor);
    // Reading the counter faults on a processor that lacks it, so the clock fields are then left
    // alone.
    if (bit(g_cpuInfo.features, kTimeStampCounterBit))
        MeasureCpuClock();
}

void MeasureCpuClock() {
    using Clock = std::chrono::steady_clock;  // the performance counter on Windows
    constexpr uint64_t kTicksPerSecond = Clock::period::den / Clock::period::num;

    // The counters of two cores may disagree, so measure again if either seems to have run backwards.
    int64_t ticks = 0;
    int64_t counts = 0;
    do {
        // Both ends read the timer before the counter, so the delay between the two reads largely
        // cancels out. The sleep may overrun, as the elapsed ticks are measured.
        const Clock::time_point startTime = Clock::now();
        const uint64_t startCount = __rdtsc();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ticks = (Clock::now() - startTime).count();
        counts = static_cast<int64_t>(__rdtsc() - startCount);
    } while (ticks <= 0 || counts < 0);

    // Multiplying first keeps the precision: with nanosecond ticks, 7,330,000 counts in 10,000,000
    // ticks give 733,000,000 per second. The product then fits 64 bits up to about 1.8e10 counts.
    // The loop has ensured that ticks is not 0.
    g_cpuInfo.timeStampCountsPerSecond = counts * kTicksPerSecond / ticks;
    g_cpuInfo.nominalClockMhz =
        nominalClockMhz(static_cast<uint32_t>(g_cpuInfo.timeStampCountsPerSecond / 1'000'000));
}

}  // namespace qvapo
