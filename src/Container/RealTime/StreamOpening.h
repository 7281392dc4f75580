#pragma once

#include <cstdint>
#include <vector>

#include "Module/EfxFormat.h"

namespace qvapo {

/// Fades linearly from the dry to the processed signal at the start of a stream. Where the channel
/// counts differ it fades in from silence; AC-3 cannot be faded. Made at lock, then real-time.
class CrossFade {
public:
    CrossFade() = default;
    CrossFade(uint32_t lengthFrames, const EfxFormat& input, const EfxFormat& output,
              uint32_t maxPieceFrames);

    /// Keeps what the fade needs of a piece of input, which the chain may be about to overwrite.
    void keepDry(const float* input, uint32_t frames);

    /// Blends the piece that was last kept into its processed form.
    void blend(float* output, uint32_t frames);

private:
    uint32_t framesToFade(uint32_t frames) const;

    uint32_t lengthFrames_ = 0;
    uint32_t position_ = 0;
    uint32_t channels_ = 0;
    bool fromSilence_ = false;
    std::vector<float> dry_;
};

/// Holds the output silent at the start of a stream. Made at lock, then real-time.
class InitialSilence {
public:
    InitialSilence() = default;
    InitialSilence(uint32_t lengthFrames, const EfxFormat& output)
        : framesLeft_(lengthFrames), frameBytes_(output.bytesPerFrame()) {}

    void mute(void* output, uint32_t frames);

private:
    uint32_t framesLeft_ = 0;
    size_t frameBytes_ = 0;
};

}  // namespace qvapo
