#include "DSP/Primitives/ChannelDelay.h"

#include <algorithm>

namespace qvapo {

void ChannelDelay::reserve(size_t channels, size_t longest) {
    lineFrames_ = longest + kPieceFrames;
    lines_ = channels;
    memory_.assign(lines_ * lineFrames_, 0.0f);
    write_ = 0;
    delay_ = 0;
}

void ChannelDelay::setDelay(size_t frames) {
    frames = std::min(frames, lineFrames_ - kPieceFrames);
    // What now comes due between the old delay and the new one was never meant to be heard again.
    if (frames > delay_) {
        for (size_t line = 0; line < lines_; ++line)
            silence(line, write_ + lineFrames_ - frames, frames - delay_);
    }
    delay_ = frames;
}

void ChannelDelay::clear() {
    std::ranges::fill(memory_, 0.0f);
    write_ = 0;
}

void ChannelDelay::process(std::span<float* const> channels, size_t frames) {
    for (size_t done = 0; done < frames; done += kPieceFrames) {
        const size_t piece = std::min(kPieceFrames, frames - done);
        for (size_t line = 0; line < std::min(lines_, channels.size()); ++line) {
            if (channels[line])
                delayPiece(channels[line] + done, channels[line] + done, line, piece);
        }
        write_ = (write_ + piece) % lineFrames_;
    }
}

/// Writes the piece before reading it back, so that a delay shorter than the piece reads its own input.
void ChannelDelay::delayPiece(float* out, const float* in, size_t line, size_t frames) {
    float* const ring = memory_.data() + line * lineFrames_;
    const size_t untilWrap = std::min(frames, lineFrames_ - write_);
    std::copy_n(in, untilWrap, ring + write_);
    std::copy_n(in + untilWrap, frames - untilWrap, ring);

    const size_t read = (write_ + lineFrames_ - delay_) % lineFrames_;
    const size_t beforeWrap = std::min(frames, lineFrames_ - read);
    std::copy_n(ring + read, beforeWrap, out);
    std::copy_n(ring, frames - beforeWrap, out + beforeWrap);
}

void ChannelDelay::silence(size_t line, size_t from, size_t count) {
    float* const ring = memory_.data() + line * lineFrames_;
    for (size_t i = 0; i < count; ++i)
        ring[(from + i) % lineFrames_] = 0.0f;
}

}  // namespace qvapo
