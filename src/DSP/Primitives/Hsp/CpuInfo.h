#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace qvapo {

/// What the processor reports of itself. Only the MMX, SSE and SSE2 flags decide anything.
struct CpuInfo {
    const char* vendorName = nullptr;  ///< null where unknown
    const char* modelName = nullptr;   ///< null where unknown
    std::array<char, 49> brandString{};

    uint32_t family = 0, model = 0, stepping = 0;  ///< without their extended fields
    uint32_t brandIndex = 0;
    uint32_t processorType = 0;

    uint32_t features = 0, extendedFeatures = 0, amdFeatures = 0;
    bool hasFpu = false, hasCmov = false, hasMmx = false, hasFxsr = false;
    bool hasSse = false, hasSse2 = false, hasSse3 = false, has3dNow = false;

    uint32_t l2CacheKb = 0;
    uint32_t l2Ways = 0;  ///< 0 where unknown

    uint32_t nominalClockMhz = 0;
    uint64_t timeStampCountsPerSecond = 0;
};

/// Empty until `DetectCpuFeatures` runs, which loading the module does not do.
extern CpuInfo g_cpuInfo;

/// Fills `g_cpuInfo`, the clock included. It sleeps, so it is not for the processing thread.
void DetectCpuFeatures();

/// Fills the two clock fields of `g_cpuInfo`; takes about 10 ms.
void MeasureCpuClock();

struct CpuidLeaf {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

/// Fills all but the clock fields from the answers that `cpuid` gives for each leaf.
void identifyCpu(CpuInfo& info, const std::function<CpuidLeaf(uint32_t)>& cpuid);

/// The speed at which a processor that measures `measuredMhz` was sold: a multiple of 50, 100/3 or 25.
uint32_t nominalClockMhz(uint32_t measuredMhz);

}  // namespace qvapo
