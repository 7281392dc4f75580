#pragma once

#include <cstdint>
#include <optional>

#include "Container/Identifiers.h"
#include "Module/EfxFormat.h"

namespace qvapo {

/// The highest rate that is worth running effects at.
inline constexpr uint32_t kMaxProcessedRate = 192000;

/// The engine's usual call is 10 ms.
inline constexpr uint32_t kPeriodsPerSecond = 100;

/// The rates at which a container streams: from the lowest whose 10 ms call holds a frame, up to the
/// highest that audio hardware runs at. Far beyond it, the two seconds that a start module buffers would
/// take gigabytes.
inline constexpr RateRange kStreamRates{kPeriodsPerSecond, 768000};

/// How a locked stream is cut into blocks.
struct BlockPlan {
    uint32_t requiredFrames = 1;    ///< a multiple of every module's block size
    uint32_t processingFrames = 1;  ///< the pieces that long engine calls are cut into
    uint32_t moduleFrames = 1;      ///< what each Process call of a module gets
    uint32_t prefillFrames = 0;     ///< the silence that the start module's ring begins with
};

/// A size that both block sizes divide: the larger if it will do, else their product.
uint32_t combineBlockSizes(uint32_t a, uint32_t b);

/// The plan for a chain whose block sizes combine to `chainBlockSize`, at the output's sample rate and
/// with at most `maxFrames` an engine call. None if these leave a block empty.
std::optional<BlockPlan> planBlocks(ContainerKind kind, uint32_t chainBlockSize, uint32_t sampleRate,
                                    uint32_t maxFrames);

}  // namespace qvapo
