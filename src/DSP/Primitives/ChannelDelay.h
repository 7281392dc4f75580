#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace qvapo {

/// One delay for several channels, which may change while the stream runs. It holds back the channels that
/// an engine passes by, by as much as the engine delays those that it processes, so that every channel of a
/// stream leaves in step; or microphones that hear an echo before its reference. Only reserve() allocates.
class ChannelDelay {
public:
    /// Silent lines for `channels` channels, for delays of up to `longest` frames; the delay is 0.
    /// Throws std::bad_alloc.
    void reserve(size_t channels, size_t longest);

    /// At most the longest reserved. A longer delay first gives silence; a shorter one drops the samples
    /// that it skips.
    void setDelay(size_t frames);
    size_t delay() const { return delay_; }

    /// Back to silence, with the delay kept.
    void clear();

    /// Delays each channel in place, the i-th through line i. Null channels and those beyond the lines are
    /// skipped, and keep their lines' places.
    void process(std::span<float* const> channels, size_t frames);

private:
    /// The frames that go through the lines at once; each line holds this beyond the longest delay.
    static constexpr size_t kPieceFrames = 256;

    void delayPiece(float* out, const float* in, size_t line, size_t frames);
    void silence(size_t line, size_t from, size_t count);

    std::vector<float> memory_;
    size_t lineFrames_ = 0;
    size_t lines_ = 0;
    size_t write_ = 0;  ///< where every line takes its next sample
    size_t delay_ = 0;
};

}  // namespace qvapo
