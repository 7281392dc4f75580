#include "Container/RealTime/StreamOpening.h"

#include <algorithm>
#include <cstring>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {

CrossFade::CrossFade(uint32_t lengthFrames, const EfxFormat& input, const EfxFormat& output,
                     uint32_t maxPieceFrames)
    : lengthFrames_(output.isAc3 ? 0 : lengthFrames),
      channels_(output.channelCount),
      fromSilence_(input.channelCount != output.channelCount),
      dry_(size_t{framesToFade(maxPieceFrames)} * channels_) {}

uint32_t CrossFade::framesToFade(uint32_t frames) const {
    return std::min(frames, lengthFrames_ - position_);
}

void CrossFade::keepDry(const float* input, uint32_t frames) {
    if (!fromSilence_)  // the dry signal reaches the output, so it is cleaned as the chain's input is
        dsp_copy_bounded(dry_.data(), input, size_t{framesToFade(frames)} * channels_);
}

void CrossFade::blend(float* output, uint32_t frames) {
    const float* dry = dry_.data();
    for (const uint32_t end = position_ + framesToFade(frames); position_ < end; ++position_) {
        const float wet = static_cast<float>(position_) / static_cast<float>(lengthFrames_);
        for (uint32_t channel = 0; channel < channels_; ++channel, ++dry, ++output)
            *output = (1.0f - wet) * *dry + wet * *output;
    }
}

void InitialSilence::mute(void* output, uint32_t frames) {
    const uint32_t muted = std::min(frames, framesLeft_);
    std::memset(output, 0, muted * frameBytes_);
    framesLeft_ -= muted;
}

}  // namespace qvapo
