#include "Container/Chain/BlockPlan.h"

namespace qvapo {
namespace {

constexpr uint32_t kFrameAlignment = 16;

/// Offloaded streams come in buffers of many periods; from this length they are cut at 88.2 kHz.
constexpr uint32_t kLongOffloadFrames = 4480;

uint32_t roundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

uint32_t processingFrames(ContainerKind kind, uint32_t sampleRate, uint32_t maxFrames) {
    const bool offload = kind == ContainerKind::OSFX || kind == ContainerKind::OMFX;
    switch (sampleRate) {
        case 11025: return 128;
        case 22050: return 224;
        case 44100: return 448;
        case 88200: return offload && maxFrames >= kLongOffloadFrames ? 880 : maxFrames;
        case 192000: return offload ? maxFrames : 1920;
        default: return roundUp(sampleRate / kPeriodsPerSecond, kFrameAlignment);
    }
}

}  // namespace

uint32_t combineBlockSizes(uint32_t a, uint32_t b) {
    if (a == 0 || b == 0)
        return 0;
    if (a % b == 0)
        return a;
    return b % a == 0 ? b : a * b;
}

std::optional<BlockPlan> planBlocks(ContainerKind kind, uint32_t chainBlockSize, uint32_t sampleRate,
                                    uint32_t maxFrames) {
    const uint32_t period = (sampleRate + kPeriodsPerSecond / 2) / kPeriodsPerSecond;
    const uint32_t required = chainBlockSize == 1 ? period : chainBlockSize;
    const uint32_t processing = processingFrames(kind, sampleRate, maxFrames);
    if (required == 0 || processing == 0)
        return std::nullopt;

    if (processing % required == 0)
        return BlockPlan{required, processing, processing, 0};
    const uint32_t moduleFrames = sampleRate < kMaxProcessedRate ? required : roundUp(processing, required);
    return BlockPlan{required, processing, moduleFrames, moduleFrames};
}

}  // namespace qvapo
